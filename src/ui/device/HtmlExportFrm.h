// The HTML export window: the generated description rendered at the top and
// as editable text below; "Save ..." writes the text as the user left it.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTextBrowser;

class THtmlExportForm : public QDialog
{
    Q_OBJECT
public:
    explicit THtmlExportForm(QWidget* owner = nullptr);

    void SetHtml(const std::vector<std::string>& lines);
    // The memo's lines as they are now.
    std::vector<std::string> Lines() const;
    void ButtonOkClick();

    QTextBrowser* IpHtmlPanel1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    // SaveHtmlDialog; an empty name cancels.
    virtual QString AskSaveFileName();
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
};
