// The routines that ask the user: MessageBox (with the MB_* flags and ID*
// answers), MessageDlg (a dialog type and a set of buttons, mr* answers),
// InputQuery and InputBox. Each is a modal window on the user-interface
// thread that a stop request (or an event handler's error) closes as it
// closes a script window shown with ShowModal; the closed window answers
// Cancel and the run ends at the next statement.
#include "ui/script/ScriptCustomFrm.h"
#include "ui/script/ScriptFrm.h"

#include "ui/app/MessageBoxes.h"
#include "ui/app/QtText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

using namespace KtScript;

namespace
{

enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// TMsgDlgBtn, in declaration order.
enum : int { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
// TMsgDlgType.
enum : int { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Element n of a set is bit n of its first word, so mbYes, mbNo and mbCancel (0, 1 and 3) make 1 +
// 2 + 8 = 11.
TValue SetValue(uint64_t bits)
{
    auto* h = new TSetHeap;
    h->Bits[0] = bits;
    return TValue::Heap(TVKind::Set, h);
}

// Anything but a set with storage counts as empty, which MessageDlg turns into a lone OK button.
uint64_t SetBits(const TValue& v)
{
    return v.K == TVKind::Set && v.u.H ? v.SetH()->Bits[0] : 0;
}

struct TButtonDef {
    QMessageBox::StandardButton Button;
    int Result;
};

// MessageBox: the button sets of MB_OK ... MB_RETRYCANCEL with their answers.
std::vector<TButtonDef> BoxButtons(int64_t flags)
{
    // The lowest four bits choose the set: 0x34 gives 4, so Yes and No. Zero and values above 5
    // get OK alone.
    switch (flags & 0xF) {
    case 1:
        return { { QMessageBox::Ok, IDOK }, { QMessageBox::Cancel, IDCANCEL } };
    case 2:
        return { { QMessageBox::Abort, IDABORT }, { QMessageBox::Retry, IDRETRY },
            { QMessageBox::Ignore, IDIGNORE } };
    case 3:
        return { { QMessageBox::Yes, IDYES }, { QMessageBox::No, IDNO }, { QMessageBox::Cancel, IDCANCEL } };
    case 4:
        return { { QMessageBox::Yes, IDYES }, { QMessageBox::No, IDNO } };
    case 5:
        return { { QMessageBox::Retry, IDRETRY }, { QMessageBox::Cancel, IDCANCEL } };
    default:
        return { { QMessageBox::Ok, IDOK } };
    }
}

QMessageBox::Icon BoxIcon(int64_t flags)
{
    // The next four bits choose the icon, independent of the buttons: 0x34 gives 0x30, a warning.
    switch (flags & 0xF0) {
    case 0x10:
        return QMessageBox::Critical;
    case 0x20:
        return QMessageBox::Question;
    case 0x30:
        return QMessageBox::Warning;
    case 0x40:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

// Runs a dialog modally for the script. The result -1 means that the run is ending and there is no
// answer to use; otherwise it is exec()'s own result.
int TScriptForm::Ask(QDialog& dialog)
{
    // A stop request or an error on its way ends the run at the next
    // statement: nothing is asked.
    if (StopRequested() || ErrorPending())
        return -1;
    // The dialog lives on the caller's stack, so the pointer is set only while exec() runs and
    // cleared straight after.
    FAsking = &dialog;
    const int r = dialog.exec();
    FAsking = nullptr;
    // A stop or error that arrived while the dialog was open outweighs the button that closed it.
    return StopRequested() || ErrorPending() ? -1 : r;
}

// Shows the box for both MessageBox and MessageDlg. Each pair holds a Qt button code and the
// answer it stands for; code 0 asks for an "All" button, for which Qt has no standard one. The
// pressed button is found by its pointer, because exec()'s number is not a fixed code for such a
// custom button.
int TScriptForm::AskButtons(const QString& caption, const QString& text, QMessageBox::Icon icon,
    const std::vector<std::pair<int, int>>& buttons, int defaultIndex, int cancelResult)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("ScriptMessageBox"));
    std::vector<std::pair<QAbstractButton*, int>> made;
    for (const auto& b : buttons) {
        QAbstractButton* button = b.first == 0
            ? box.addButton(tr("All"), QMessageBox::AcceptRole)
            : box.addButton(static_cast<QMessageBox::StandardButton>(b.first));
        made.emplace_back(button, b.second);
    }
    // Counts in the order the pairs were given, not in Qt's on-screen order. An index beyond the
    // list is ignored and Qt picks the default.
    if (defaultIndex >= 0 && defaultIndex < static_cast<int>(made.size()))
        box.setDefaultButton(qobject_cast<QPushButton*>(made[static_cast<size_t>(defaultIndex)].first));
    FitTitle(box);
    // Escape (and the close box) answer as the Cancel button would, or as
    // the only button when there is one.
    for (const auto& m : made)
        if (m.second == cancelResult || made.size() == 1)
            box.setEscapeButton(m.first);
    // An ending run reads as Cancel even in a box without such a button.
    if (Ask(box) < 0)
        return cancelResult;
    for (const auto& m : made)
        if (box.clickedButton() == m.first)
            return m.second;
    return cancelResult;
}

void TScriptForm::RegisterFunctions(TScriptFunctionRegistry& f)
{
    f.Add("function MessageBox(Text, Caption: string; Flags: Integer): Integer", [this](TScriptCall& c) {
        const int64_t flags = c.Int(2);
        std::vector<std::pair<int, int>> buttons;
        for (const TButtonDef& b : BoxButtons(flags))
            buttons.emplace_back(b.Button, b.Result);
        // Bits 8 to 11 hold the default button, counted from 0: flags 0x124 ask a Yes/No question
        // with No preselected (index 1).
        const int defaultIndex = static_cast<int>((flags >> 8) & 0xF);
        c.Result = TValue::Int(
            AskButtons(Utf8(c.Str(1)), Utf8(c.Str(0)), BoxIcon(flags), buttons, defaultIndex, IDCANCEL));
    });
    f.Add("function MessageDlg(Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons; HelpCtx: "
          "Integer): Integer",
        [this](TScriptCall& c) {
            // Indexed by the mb ordinals, so the rows must keep that enum's order. The answers 8,
            // 9 and 10 have no name in the mr enum.
            static const std::pair<int, int> all[] = {
                { QMessageBox::Yes, mrYes },
                { QMessageBox::No, mrNo },
                { QMessageBox::Ok, mrOk },
                { QMessageBox::Cancel, mrCancel },
                { QMessageBox::Abort, mrAbort },
                { QMessageBox::Retry, mrRetry },
                { QMessageBox::Ignore, mrIgnore },
                { 0, 8 }, // mbAll: mrAll
                { QMessageBox::NoToAll, 9 },
                { QMessageBox::YesToAll, 10 },
                { QMessageBox::Help, mrNone },
            };
            const uint64_t bits = SetBits(c.Arg(2));
            std::vector<std::pair<int, int>> buttons;
            // Walks the ordinals upwards, so the order the script wrote the set in is lost:
            // [mbCancel, mbYes] gives Yes, Cancel. The default index 0 below then picks Yes.
            for (int b = mbYes; b <= mbHelp; ++b)
                if (bits & (uint64_t(1) << b))
                    buttons.push_back(all[b]);
            if (buttons.empty())
                buttons.push_back(all[mbOK]);
            QString caption;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            switch (c.Int(1)) {
            case mtWarning:
                caption = tr("Warning");
                icon = QMessageBox::Warning;
                break;
            case mtError:
                caption = tr("Error");
                icon = QMessageBox::Critical;
                break;
            case mtInformation:
                caption = tr("Information");
                icon = QMessageBox::Information;
                break;
            case mtConfirmation:
                caption = tr("Confirmation");
                icon = QMessageBox::Question;
                break;
            default:
                // mtCustom and numbers outside the enum get no icon and the program's own name as
                // caption.
                caption = QApplication::applicationName();
                break;
            }
            c.Result = TValue::Int(AskButtons(caption, Utf8(c.Str(0)), icon, buttons, 0, mrCancel));
        });
    // Shared by InputQuery and InputBox, which each capture a copy. The parameter value brings the
    // initial text in and is written only on OK.
    auto query = [this](const std::string& caption, const std::string& prompt, std::string& value) {
        QInputDialog dialog(this);
        dialog.setObjectName(QStringLiteral("ScriptInputQuery"));
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setWindowTitle(Utf8(caption));
        dialog.setLabelText(Utf8(prompt));
        dialog.setTextValue(Utf8(value));
        // Covers both Cancel (0) and the -1 of an ending run.
        if (Ask(dialog) != QDialog::Accepted)
            return false;
        value = ToStd(dialog.textValue());
        return true;
    };
    f.Add("function InputQuery(ACaption, APrompt: string; var Value: string): Boolean",
        [query](TScriptCall& c) {
            std::string value = c.Str(2);
            const bool ok = query(c.Str(0), c.Str(1), value);
            // After Cancel the script's variable stays as it was.
            if (ok)
                c.Arg(2) = TValue::Str(value);
            c.Result = TValue::Bool(ok);
        });
    f.Add("function InputBox(ACaption, APrompt, ADefault: string): string", [query](TScriptCall& c) {
        std::string value = c.Str(2);
        // Cancel returns the default, so the script cannot tell it from OK on unchanged text.
        if (!query(c.Str(0), c.Str(1), value))
            value = c.Str(2);
        c.Result = TValue::Str(value);
    });
}

namespace KtScriptUi
{

// The names must stay in the order of the C++ enums above: a script's mbCancel is ordinal 3 and is
// matched with bit 3 and row 3 of MessageDlg's table.
void RegisterDialogTypes(TScriptTypeRegistry& types)
{
    types.Enum("TMsgDlgType", { "mtWarning", "mtError", "mtInformation", "mtConfirmation", "mtCustom" });
    types.Enum("TMsgDlgBtn",
        { "mbYes", "mbNo", "mbOK", "mbCancel", "mbAbort", "mbRetry", "mbIgnore", "mbAll", "mbNoToAll",
            "mbYesToAll", "mbHelp" });
    types.Set("TMsgDlgButtons", "TMsgDlgBtn");
    auto bit = [](int b) { return uint64_t(1) << b; };
    types.Const("mbYesNoCancel", "TMsgDlgButtons", SetValue(bit(mbYes) | bit(mbNo) | bit(mbCancel)));
    // Bits 0, 9, 1, 8 and 3 make 1 + 512 + 2 + 256 + 8 = 779; the order of the terms has no effect
    // on the buttons.
    types.Const("mbYesAllNoAllCancel", "TMsgDlgButtons",
        SetValue(bit(mbYes) | bit(mbYesToAll) | bit(mbNo) | bit(mbNoToAll) | bit(mbCancel)));
    types.Const("mbOKCancel", "TMsgDlgButtons", SetValue(bit(mbOK) | bit(mbCancel)));
    types.Const(
        "mbAbortRetryIgnore", "TMsgDlgButtons", SetValue(bit(mbAbort) | bit(mbRetry) | bit(mbIgnore)));
    types.Const("mbAbortIgnore", "TMsgDlgButtons", SetValue(bit(mbAbort) | bit(mbIgnore)));
}

} // namespace KtScriptUi
