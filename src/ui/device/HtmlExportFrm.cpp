/*
 * Shows generated HTML twice, as a rendered preview and as editable source, and saves the source.
 * SetHtml fills both panes from the same lines; saving then goes by the memo alone, which Lines
 * reads back and ButtonOkClick writes to the file the user names. The preview is rendered once per
 * SetHtml, so later edits in the memo do not show in it.
 */
#include "ui/device/HtmlExportFrm.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "ui/app/FileDialogs.h"
#include "ui/app/MessageBoxes.h"
#include "ui/app/QtText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

THtmlExportForm::THtmlExportForm(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("HtmlExportForm"));
    resize(671, 355);
    Splitter1 = new QSplitter(Qt::Vertical, this);
    IpHtmlPanel1 = new QTextBrowser(Splitter1);
    IpHtmlPanel1->setObjectName(QStringLiteral("IpHtmlPanel1"));
    // A click on a link must not replace the generated page in the preview.
    IpHtmlPanel1->setOpenLinks(false);
    QFont font(QStringLiteral("Courier New"), 12);
    font.setStyleHint(QFont::Monospace);
    IpHtmlPanel1->document()->setDefaultFont(font);
    Memo1 = new QPlainTextEdit(Splitter1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Splitter1->addWidget(IpHtmlPanel1);
    Splitter1->addWidget(Memo1);
    // The starting shares are 63 for the preview and 292 for the memo, which also takes the height
    // gained when the window grows.
    Splitter1->setSizes({ 63, 355 - 63 });
    Splitter1->setStretchFactor(1, 1);

    ButtonOk = new QPushButton(this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Splitter1, 1);
    layout->addLayout(buttons);

    connect(ButtonOk, &QPushButton::clicked, this, &THtmlExportForm::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    retranslateUi();
}

void THtmlExportForm::retranslateUi()
{
    setWindowTitle(QStringLiteral("HtmlExportForm"));
    ButtonOk->setText(tr("Save ..."));
    ButtonCancel->setText(tr("Close"));
}

void THtmlExportForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

void THtmlExportForm::SetHtml(const std::vector<std::string>& lines)
{
    std::string text;
    // The break goes between lines and not after the last, so two lines give one break and the
    // memo shows no extra empty line.
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    Memo1->setPlainText(Utf8(text));
    IpHtmlPanel1->setHtml(Utf8(JoinLinesCrLf(lines)));
}

std::vector<std::string> THtmlExportForm::Lines() const
{
    // toPlainText separates lines with a bare line feed, which is what the split below relies on.
    // An empty memo counts as no lines, so a single empty line given to SetHtml comes back as an
    // empty list.
    const std::string text = ToStd(Memo1->toPlainText());
    if (text.empty())
        return {};
    return SplitString(text, '\n');
}

QString THtmlExportForm::AskSaveFileName()
{
    return AskSaveFile(this,
        tr("HTML files") + QStringLiteral(" (*.html);;") + tr("All files") + QStringLiteral(" (*)"),
        QStringLiteral("html"));
}

void THtmlExportForm::ButtonOkClick()
{
    const QString name = AskSaveFileName();
    if (name.isEmpty())
        return;
    try {
        // Success does not close the window either, so the text can be edited and saved again.
        SaveFileAtomic(ToStd(name), JoinLinesCrLf(Lines()));
    } catch (const std::exception& e) {
        // The text stays in the window for another try.
        LogCaught("THtmlExportForm.ButtonOkClick", e);
        ShowFailure(this, nullptr, windowTitle(), Utf8(e.what()));
    }
}
