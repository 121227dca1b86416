// The about window: the product, its version and the maker's web page.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    // CONFIG/WEBPAGE of the settings file, or the program's own page.
    static std::string WebAddress();
    // Opens the page with the system's browser; on failure says so.
    void OpenWebPage();

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabVersion = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* WebLink = nullptr;
    QPushButton* CloseButton = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
};
