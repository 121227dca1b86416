// The one-line editor of a parameter file entry's comment (and of comment
// entries' texts).
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TCommentEditForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCommentEditForm(QWidget* owner = nullptr);

    // What the user may type; a longer text given to the editor stays whole.
    static constexpr int MaxLength = 250;

    // Shows `text` as it is, however long: only typing is limited.
    void SetComment(const QString& text);

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
};
