/*
 * Drives the parameter edit dialog through key presses, clicks and list choices, then checks what
 * it shows and which raw value it hands back. A typical test builds a small TKtParam with a
 * factory function, passes it to Edit() with a raw value, acts on the public widgets and reads
 * result() and RawValue(). Edit() has to come first, since it gives the typed text a coding to be
 * checked against and builds the check boxes and lists. The text field and those controls are two
 * views of one number, so many tests change one side and read the other. Parameters whose
 * coefficient is a plain number get a null access; the ones with a bracketed reference use the
 * fake access.
 */
#include "ParamItems.h"
#include "UiTestSupport.h"

#include "app/Settings.h"
#include "model/KtParam.h"
#include "model/ParamEditModel.h"
#include "ui/device/ParamEditFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Coefficient references read through this; a test makes it fail on purpose.
class TFakeAccess : public TParamAccess
{
public:
    // Can be switched between Edit() and OK, so that the same reference reads well on entry and
    // fails only when the text is converted back.
    bool Readable = true;
    // Returned for whatever name is asked, so a reference such as [Ref] stands for a coefficient
    // of 10.
    int32_t Raw = 10;
    bool ReadParamRaw(const std::string&, int32_t& raw) override
    {
        if (!Readable)
            return false;
        raw = Raw;
        return true;
    }
};

// Keeps the messages the dialog would show instead of opening a box.
class TTestEditForm : public TParamEditForm
{
public:
    // Gets one entry per call, so its size also tells how often the user would have been
    // interrupted.
    QStringList Messages;

protected:
    // A real message box would be modal and block the test until somebody closed it.
    void ShowErrorMessage(const QString& text) override { Messages << text; }
};

// One raw step is 0.1 and one decimal is shown: raw 125 reads "12.5", and typing 12.5 gives 125
// back.
std::unique_ptr<TKtParam> FixedPoint()
{
    auto p = std::make_unique<TKtParam>();
    p->Name = "P_F";
    p->SetA("0.1");
    p->SetDecimal(1);
    return p;
}

// No coefficient is set, so the number shown equals the raw value. Unsigned unless a test sets
// Signed, which is what makes -1 acceptable.
std::unique_ptr<TKtParam> Integer()
{
    auto p = std::make_unique<TKtParam>();
    p->Name = "P_I";
    p->SetMode("INT");
    return p;
}

// Masks 1 and 2 and a field of mask 12 with the values 0, 4 and 8.
std::unique_ptr<TKtParam> Bits()
{
    // The masks do not overlap, so a number splits in just one way: 6 is bit 2 plus the field
    // value 4, with bit 1 clear.
    auto p = std::make_unique<TKtParam>();
    p->Name = "P_B";
    p->SetMode("BIT");
    AddItem(*p, 1, "Ready");
    AddItem(*p, 2, "Run");
    AddItem(*p, 12, "Direction", { 0, 4, 8 });
    return p;
}

// The single item has mask 0: its values 0, 1 and 2 are whole numbers to compare with, not a field
// cut out of the value.
std::unique_ptr<TKtParam> SList()
{
    auto p = std::make_unique<TKtParam>();
    p->Name = "P_S";
    p->SetMode("SLIST");
    AddItem(*p, 0, "Mode", { 0, 1, 2 });
    return p;
}

// What the user does: replace the field's text by typing.
void Type(TParamEditForm& d, const QString& text)
{
    // Deletes first, so an empty text still leaves a cleared field. The rest arrives as one key
    // event per character, which means the form checks each intermediate text as well, and a comma
    // replaced halfway must not disturb the characters that follow it.
    d.ValueEdit->selectAll();
    QTest::keyClick(d.ValueEdit, Qt::Key_Delete);
    QTest::keyClicks(d.ValueEdit, text);
}

bool Yellow(const TParamEditForm& d)
{
    return d.ValueEdit->palette().color(QPalette::Base) == QColor(Qt::yellow);
}

// True only with both attributes set; either one alone counts as not emphasised.
bool Emphasised(const TParamEditForm& d)
{
    return d.ValueEdit->font().italic() && d.ValueEdit->font().underline();
}

// Null when control i is something else, so a non-null result also proves the kind of control. The
// index follows the order of the parameter's items.
QCheckBox* Box(const TParamEditForm& d, size_t i)
{
    return qobject_cast<QCheckBox*>(d.ControlWidget(i));
}

// Counterpart of Box() for lists, with the same index: in Bits() the field of mask 12 is control
// 2, after the two boxes.
QComboBox* List(const TParamEditForm& d, size_t i)
{
    return qobject_cast<QComboBox*>(d.ControlWidget(i));
}

// findChildren searches all levels below w, so captions are found however deeply the rows are
// nested.
QStringList LabelTexts(const QWidget* w)
{
    QStringList texts;
    for (const QLabel* label : w->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

TEST(ParamEditForm, WindowBeforeAnyEdit)
{
    TParamEditForm d;
    EXPECT_EQ(d.windowTitle(), "Parameter edit");
    EXPECT_EQ(d.size(), QSize(503, 169));
    const Qt::WindowFlags flags = d.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(d.ButtonOk->text(), "Ok");
    EXPECT_EQ(d.ButtonCancel->text(), "Cancel");
    // Nothing to convert yet: OK cannot close it, typing changes nothing.
    EXPECT_FALSE(d.ButtonOk->isEnabled());
    QTest::keyClicks(d.ValueEdit, "5");
    EXPECT_FALSE(d.ButtonOk->isEnabled());
    // isHidden() is used because the dialog was never shown: isVisible() would be false for every
    // child, while isHidden() tells which ones were hidden on purpose.
    EXPECT_TRUE(d.ComAlertLabel->isHidden());
    EXPECT_TRUE(d.HelpPanel->isHidden());
    EXPECT_TRUE(d.LimitsLabel->isHidden());
}

// Separates three outcomes: text that converts, text that does not (OK off, yellow) and blank text
// (OK off, no colour). Commas turn into points before the check, so "1,2,3" becomes "1.2.3" and
// fails even for a fixed-point parameter, while surrounding blanks stay in the field and do no
// harm.
TEST(ParamEditForm, TypedTextIsCheckedByTheCoding)
{
    const std::unique_ptr<TKtParam> fixed = FixedPoint();
    const std::unique_ptr<TKtParam> integer = Integer();
    const struct {
        TKtParam* param;
        const char* typed;
        const char* shown;
        bool ok;
        bool yellow;
    } cases[] = {
        { fixed.get(), "12,5", "12.5", true, false },
        { integer.get(), "12,5", "12.5", false, true },
        { integer.get(), "-0x1F", "-0x1F", true, false },
        { integer.get(), "$ff", "$ff", true, false },
        { integer.get(), "", "", false, false }, // cleared: not coloured
        { integer.get(), "  ", "  ", false, false },
        { fixed.get(), "1,2,3", "1.2.3", false, true },
        { fixed.get(), "abc", "abc", false, true },
        { fixed.get(), " -3,25 ", " -3.25 ", true, false },
    };
    for (const auto& c : cases) {
        // A new form per case keeps the colour and button state of one case from leaking into the
        // next.
        TParamEditForm d;
        d.Edit(nullptr, *c.param, 0);
        EXPECT_TRUE(d.ButtonOk->isEnabled()) << "the value on entry converts";
        Type(d, c.typed);
        EXPECT_EQ(d.ValueEdit->text(), c.shown) << c.typed;
        EXPECT_EQ(d.ButtonOk->isEnabled(), c.ok) << c.typed;
        EXPECT_EQ(Yellow(d), c.yellow) << c.typed;
    }
}

TEST(ParamEditForm, YellowGoesAwayWhenTheTextConvertsAgain)
{
    const std::unique_ptr<TKtParam> p = Integer();
    TParamEditForm d;
    d.Edit(nullptr, *p, 7);
    Type(d, "x");
    EXPECT_TRUE(Yellow(d));
    Type(d, "8");
    EXPECT_FALSE(Yellow(d));
    // An empty field is not yellow either, so the enabled button is what proves that the "8" was
    // accepted.
    EXPECT_TRUE(d.ButtonOk->isEnabled());
}

TEST(ParamEditForm, CommaBecomesAPointAndTheCaretStays)
{
    const std::unique_ptr<TKtParam> p = FixedPoint();
    TParamEditForm d;
    d.Edit(nullptr, *p, 0);
    d.ValueEdit->setText("125");
    // Puts the caret between 2 and 5, where it shows whether replacing the text moves it.
    d.ValueEdit->setCursorPosition(2);
    QTest::keyClick(d.ValueEdit, Qt::Key_Comma);
    EXPECT_EQ(d.ValueEdit->text(), "12.5");
    EXPECT_EQ(d.ValueEdit->cursorPosition(), 3);
    // Typed at the caret the 7 lands before the 5. Had the caret jumped to the end, the result
    // would be 12.57.
    QTest::keyClick(d.ValueEdit, Qt::Key_7);
    EXPECT_EQ(d.ValueEdit->text(), "12.75");
}

// Raw 123 times 0.1 reads "12.3". For a signed parameter the 16-bit pattern 65535 is the two's
// complement of -1.
TEST(ParamEditForm, EntryShowsTheTextOfTheRawValue)
{
    const std::unique_ptr<TKtParam> fixed = FixedPoint();
    TParamEditForm d;
    d.Edit(nullptr, *fixed, 123);
    EXPECT_EQ(d.ValueEdit->text(), "12.3");
    EXPECT_EQ(d.RawValue(), 123);

    auto signedInt = Integer();
    signedInt->Signed = true;
    TParamEditForm s;
    s.Edit(nullptr, *signedInt, 65535);
    EXPECT_EQ(s.ValueEdit->text(), "-1");
}

// Going back, the text is divided by the coefficient and rounded: 12.34 / 0.1 is 123.4, which
// gives 123. Hexadecimal text counts as its number, so 0x10 is 16, and a signed -1 is returned as
// the 16-bit pattern 65535.
TEST(ParamEditForm, OkReturnsTheRawValueOfTheText)
{
    const std::unique_ptr<TKtParam> fixed = FixedPoint();
    auto limited = Integer();
    limited->Max = "10"; // shown, not enforced
    auto signedInt = Integer();
    signedInt->Signed = true;
    const struct {
        TKtParam* param;
        const char* typed;
        int raw;
    } cases[] = {
        { fixed.get(), "12,5", 125 },
        { fixed.get(), "12.34", 123 },
        { limited.get(), " 50 ", 50 },
        { limited.get(), "0x10", 16 },
        { signedInt.get(), "-1", 65535 },
    };
    for (const auto& c : cases) {
        TParamEditForm d;
        d.Edit(nullptr, *c.param, 0);
        Type(d, c.typed);
        d.ButtonOk->click();
        EXPECT_EQ(d.result(), QDialog::Accepted) << c.typed;
        EXPECT_EQ(d.RawValue(), c.raw) << c.typed;
    }
}

TEST(ParamEditForm, EnterIsOkAndNothingWhileOkIsOff)
{
    const std::unique_ptr<TKtParam> fixed = FixedPoint();
    TParamEditForm accepted;
    accepted.Edit(nullptr, *fixed, 0);
    // Shown so that isVisible() can tell whether the key closed the dialog.
    accepted.show();
    Type(accepted, "12,5");
    QTest::keyClick(accepted.ValueEdit, Qt::Key_Return);
    EXPECT_EQ(accepted.result(), QDialog::Accepted);
    EXPECT_FALSE(accepted.isVisible());
    EXPECT_EQ(accepted.RawValue(), 125);

    const std::unique_ptr<TKtParam> integer = Integer();
    TParamEditForm refused;
    refused.Edit(nullptr, *integer, 3);
    refused.show();
    Type(refused, "12,5");
    ASSERT_FALSE(refused.ButtonOk->isEnabled());
    // Qt reports the main Return key and the keypad Enter as different keys, so both are tried.
    for (Qt::Key key : { Qt::Key_Return, Qt::Key_Enter }) {
        QTest::keyClick(refused.ValueEdit, key);
        EXPECT_TRUE(refused.isVisible());
        // A dialog's result is Rejected from the start, so this only rules out acceptance; the
        // visibility check above is what shows that the key did nothing.
        EXPECT_EQ(refused.result(), QDialog::Rejected);
    }
    EXPECT_EQ(refused.RawValue(), 3); // still the value on entry
    // A cleared field turns OK off without colouring it, so this is a second way to reach the
    // disabled state.
    Type(refused, "");
    QTest::keyClick(refused.ValueEdit, Qt::Key_Return);
    EXPECT_TRUE(refused.isVisible());
}

TEST(ParamEditForm, ShownModallyItAnswersTheCaller)
{
    const std::unique_ptr<TKtParam> p = FixedPoint();
    TParamEditForm d;
    d.Edit(nullptr, *p, 10);
    // Has to be set up before exec(), which does not return until the dialog is closed; the keys
    // are sent from inside that call.
    TModalAnswer answer([](QWidget* w) {
        auto* form = qobject_cast<TParamEditForm*>(w);
        ASSERT_NE(form, nullptr);
        // Showing selected the whole text in the focused field: typing replaces it.
        QTest::keyClicks(form->ValueEdit, "2,5");
        QTest::keyClick(form->ValueEdit, Qt::Key_Return);
        if (form->isVisible())
            form->reject(); // a failure, not a hang
    });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    // Without this check an exec() that ended for some other reason could pass for an answered
    // one.
    EXPECT_TRUE(answer.Fired());
    EXPECT_EQ(d.RawValue(), 25);
}

TEST(ParamEditForm, EscapeCancels)
{
    const std::unique_ptr<TKtParam> p = Integer();
    TParamEditForm d;
    d.Edit(nullptr, *p, 9);
    d.show();
    Type(d, "10");
    QTest::keyClick(d.ValueEdit, Qt::Key_Escape);
    // The part that proves Escape worked, because result() would be Rejected even for a dialog
    // still open.
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

// Walks one number through both directions. Typing 6 sets the controls to 0 + 2 + 4; ticking the
// first box makes 7, choosing the third entry swaps 4 for 8 and makes 11, and clearing the second
// box leaves 9. Each step relies on the state left by the one before.
TEST(ParamEditForm, BitBoxesAndFieldListFollowTheNumberAndComposeIt)
{
    const std::unique_ptr<TKtParam> p = Bits();
    TParamEditForm d;
    d.Edit(nullptr, *p, 0);
    ASSERT_EQ(d.ControlCount(), 3u);
    ASSERT_NE(Box(d, 0), nullptr);
    ASSERT_NE(Box(d, 1), nullptr);
    ASSERT_NE(List(d, 2), nullptr);
    EXPECT_EQ(Box(d, 0)->text(), "Ready");
    EXPECT_EQ(List(d, 2)->count(), 3);
    EXPECT_EQ(List(d, 2)->maxVisibleItems(), 16);
    EXPECT_FALSE(List(d, 2)->isEditable());
    // A list has no text of its own to name the field, so its caption is a separate label; a check
    // box carries its own.
    EXPECT_TRUE(LabelTexts(d.Scroll->widget()).contains("Direction"));

    Type(d, "6");
    EXPECT_FALSE(Box(d, 0)->isChecked());
    EXPECT_TRUE(Box(d, 1)->isChecked());
    EXPECT_EQ(List(d, 2)->currentText(), "4 : s4");

    Box(d, 0)->click();
    EXPECT_EQ(d.ValueEdit->text(), "7");
    List(d, 2)->setCurrentIndex(2);
    EXPECT_EQ(d.ValueEdit->text(), "11");
    Box(d, 1)->click();
    EXPECT_EQ(d.ValueEdit->text(), "9");
    d.ButtonOk->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.RawValue(), 9);
}

TEST(ParamEditForm, EntryValueSetsTheControls)
{
    const std::unique_ptr<TKtParam> p = Bits();
    TParamEditForm d;
    // 9 is 1 + 8: first box ticked, second clear, third entry of the field.
    d.Edit(nullptr, *p, 9);
    EXPECT_EQ(d.ValueEdit->text(), "9");
    EXPECT_TRUE(Box(d, 0)->isChecked());
    EXPECT_FALSE(Box(d, 1)->isChecked());
    EXPECT_EQ(List(d, 2)->currentIndex(), 2);

    TParamEditForm zero;
    zero.Edit(nullptr, *p, 0);
    EXPECT_EQ(List(zero, 2)->currentIndex(), 0);
    // A field whose value matches no entry selects nothing.
    const std::unique_ptr<TKtParam> q = Bits();
    q->Item(2)->SubItem(0)->Value = 12; // 4, 8, 12: nothing for 0
    q->Item(2)->SortSubItems();
    TParamEditForm unmatched;
    unmatched.Edit(nullptr, *q, 0);
    // -1 is Qt's index for no selection. Index 0 would claim that the field holds 4.
    EXPECT_EQ(List(unmatched, 2)->currentIndex(), -1);
}

// The number is composed from the controls, not from the unusable text: they still stand for 0, so
// ticking the box of mask 2 writes "2", and that new text is checked like a typed one.
TEST(ParamEditForm, ComposingMakesAnInvalidFieldValidAgain)
{
    const std::unique_ptr<TKtParam> p = Bits();
    TParamEditForm d;
    d.Edit(nullptr, *p, 0);
    Type(d, "abc");
    ASSERT_TRUE(Yellow(d));
    ASSERT_FALSE(d.ButtonOk->isEnabled());
    Box(d, 1)->click();
    EXPECT_EQ(d.ValueEdit->text(), "2");
    EXPECT_FALSE(Yellow(d));
    EXPECT_TRUE(d.ButtonOk->isEnabled());
    d.ButtonOk->click();
    EXPECT_EQ(d.RawValue(), 2);
}

// Emphasis is not the yellow of invalid text: the number converts, but the list cannot represent
// it. For 7 the list settles on its last entry, 2, and since 2 is not 7 the field turns italic and
// underlined while OK stays on.
TEST(ParamEditForm, ListThatCannotComposeTheNumberEmphasisesIt)
{
    const std::unique_ptr<TKtParam> p = SList();
    TParamEditForm d;
    d.Edit(nullptr, *p, 1);
    ASSERT_EQ(d.ControlCount(), 1u);
    ASSERT_NE(List(d, 0), nullptr);
    EXPECT_EQ(List(d, 0)->currentIndex(), 1);
    EXPECT_FALSE(Emphasised(d));
    // One list for the whole value: no caption line above it.
    EXPECT_FALSE(LabelTexts(d.Scroll->widget()).contains("Mode"));

    Type(d, "7");
    EXPECT_EQ(List(d, 0)->currentIndex(), 2);
    EXPECT_TRUE(Emphasised(d));
    EXPECT_TRUE(d.ButtonOk->isEnabled()); // 7 is still the value OK writes
    Type(d, "2");
    EXPECT_FALSE(Emphasised(d));
    Type(d, "7");
    ASSERT_TRUE(Emphasised(d));
    // Must differ from the entry already selected for 7, as a combo box signals no change when its
    // current index is set again.
    List(d, 0)->setCurrentIndex(0); // picking an entry writes its number
    EXPECT_EQ(d.ValueEdit->text(), "0");
    EXPECT_FALSE(Emphasised(d));
}

// The number is the sum of one entry per list: 201 is 200 + 1. Moving the hundreds to 100 keeps
// the 1 and writes 101. For 250 the hundreds take 200 and the units stop at their last entry, so
// the lists make only 202 and the field is emphasised.
TEST(ParamEditForm, DListHasACaptionAndAListPerItem)
{
    TKtParam p;
    p.Name = "P_D";
    p.SetMode("DLIST");
    AddItem(p, 0, "Units", { 0, 1, 2 });
    AddItem(p, 0, "Hundreds", { 0, 100, 200 });
    TParamEditForm d;
    d.Edit(nullptr, p, 201);
    ASSERT_EQ(d.ControlCount(), 2u);
    EXPECT_EQ(List(d, 0)->currentIndex(), 1);
    EXPECT_EQ(List(d, 1)->currentIndex(), 2);
    const QStringList labels = LabelTexts(d.Scroll->widget());
    EXPECT_TRUE(labels.contains("Units"));
    EXPECT_TRUE(labels.contains("Hundreds"));
    List(d, 1)->setCurrentIndex(1);
    EXPECT_EQ(d.ValueEdit->text(), "101");
    Type(d, "250"); // 200 + 50: the units cannot take 50
    EXPECT_TRUE(Emphasised(d));
    EXPECT_EQ(List(d, 1)->currentIndex(), 2);
    EXPECT_EQ(List(d, 0)->currentIndex(), 2);
}

// The limits appear as written in the description, so "50.0" keeps its zero. A side that is empty
// is left out, and with both empty the label is hidden.
TEST(ParamEditForm, LimitsLine)
{
    const struct {
        const char* min;
        const char* max;
        const char* line; // null: no line
    } cases[] = {
        { "", "", nullptr },
        { "", "50", "Max:50" },
        { "-5", "", "Min:-5" },
        { "0.5", "50.0", "Min:0.5  Max:50.0" },
    };
    for (const auto& c : cases) {
        auto p = FixedPoint();
        p->Min = c.min;
        p->Max = c.max;
        TParamEditForm d;
        d.Edit(nullptr, *p, 0);
        EXPECT_EQ(d.LimitsLabel->isHidden(), c.line == nullptr) << c.min << "/" << c.max;
        if (c.line) {
            EXPECT_EQ(d.LimitsLabel->text(), c.line);
        }
    }
}

TEST(ParamEditForm, TitleLineAndUnits)
{
    auto p = FixedPoint();
    p->Title = "Speed <b>set</b>";
    p->Units = "rpm";
    TParamEditForm d;
    d.Edit(nullptr, *p, 0);
    EXPECT_EQ(d.TitleLabel->text(), "P_F : Speed <b>set</b>");
    EXPECT_EQ(d.TitleLabel->textFormat(), Qt::PlainText); // shown as written
    EXPECT_TRUE(d.TitleLabel->font().bold());
    EXPECT_EQ(d.UnitsLabel->text(), "rpm");
    // The units sit right of the field.
    d.show();
    // Positions mean something only after show() has run the layout. QRect::right() is the last
    // pixel inside the field, one less than left plus width.
    EXPECT_GE(d.UnitsLabel->geometry().left(), d.ValueEdit->geometry().right());
}

TEST(ParamEditForm, DescriptionTextsInTheProgramsLanguage)
{
    // Language is global and shared with the other tests. The destructor puts it back even if a
    // failure leaves the test early, and the old value is saved before the change below.
    struct TLanguageScope {
        std::string Saved = Language;
        ~TLanguageScope() { Language = Saved; }
    } restore;
    Language = "ru";
    const std::unique_ptr<TKtParam> p = Bits();
    p->Title = "Speed";
    p->TitleRus = "Скорость";
    p->Units = "rpm";
    p->UnitsR = "об/мин";
    p->Rem = "Remark";
    p->RemR = "Примечание";
    p->Item(0)->TextRus = "Готов";
    p->Item(2)->TextRus = "Направление";
    p->Item(2)->SubItem(1)->TextRus = "4 : вперёд";
    TParamEditForm d;
    d.Edit(nullptr, *p, 4);
    EXPECT_EQ(d.TitleLabel->text(), "P_B : Скорость");
    EXPECT_EQ(d.UnitsLabel->text(), "об/мин");
    EXPECT_EQ(d.HelpLabel->text(), "Примечание");
    EXPECT_EQ(Box(d, 0)->text(), "Готов");
    EXPECT_EQ(Box(d, 1)->text(), "Run"); // no Russian text: the base one
    EXPECT_TRUE(LabelTexts(d.Scroll->widget()).contains("Направление"));
    EXPECT_EQ(List(d, 2)->currentText(), "4 : вперёд");
}

// Runs over a plain number, bits and a list, because the warning must not depend on which controls
// the mode builds.
TEST(ParamEditForm, CommunicationWarningComesFirstWhateverTheMode)
{
    std::vector<std::unique_ptr<TKtParam>> params;
    params.push_back(Integer());
    params.push_back(Bits());
    params.push_back(SList());
    for (const auto& p : params) {
        p->ComAlert = true;
        TParamEditForm d;
        d.Edit(nullptr, *p, 0);
        EXPECT_FALSE(d.ComAlertLabel->isHidden()) << p->Mode;
        EXPECT_EQ(d.ComAlertLabel->text().toStdString(), TParamEditModel::ComAlertText());
        // Index 0 in the dialog's own layout keeps the warning above everything else; the geometry
        // checks after show() confirm the same on screen.
        EXPECT_EQ(d.layout()->indexOf(d.ComAlertLabel), 0);
        EXPECT_TRUE(d.ComAlertLabel->wordWrap());
        EXPECT_TRUE(d.ComAlertLabel->font().bold());
        EXPECT_EQ(d.ComAlertLabel->font().pointSize(), 20);
        EXPECT_EQ(d.ComAlertLabel->palette().color(QPalette::Window), QColor(Qt::red));
        EXPECT_EQ(d.ComAlertLabel->palette().color(QPalette::WindowText), QColor(Qt::yellow));
        d.show();
        EXPECT_LT(d.ComAlertLabel->geometry().bottom(), d.Splitter1->geometry().top());
        EXPECT_EQ(d.ComAlertLabel->width(), d.Splitter1->width());
    }
    const std::unique_ptr<TKtParam> quiet = Integer();
    TParamEditForm d;
    d.Edit(nullptr, *quiet, 0);
    EXPECT_TRUE(d.ComAlertLabel->isHidden());
}

TEST(ParamEditForm, RemarkShowsTheHelpPanel)
{
    auto p = Integer();
    p->Rem = "Sets the speed.\nTakes effect at once.";
    TParamEditForm d;
    d.Edit(nullptr, *p, 0);
    EXPECT_FALSE(d.HelpPanel->isHidden());
    EXPECT_EQ(d.HelpLabel->text(), "Sets the speed.\nTakes effect at once.");
    EXPECT_TRUE(d.HelpLabel->wordWrap());
    EXPECT_TRUE(d.HelpPanel->autoFillBackground());
    // Compared with the dialog's own palette and not a fixed colour, so the check holds under any
    // desktop theme.
    EXPECT_EQ(d.HelpPanel->palette().color(QPalette::Window), d.palette().color(QPalette::ToolTipBase));
    d.show();
    // Below the rows, in the splitter that lets the user resize it.
    EXPECT_EQ(d.Splitter1->indexOf(d.HelpPanel), 1);
    EXPECT_EQ(d.Splitter1->indexOf(d.Scroll), 0);
    EXPECT_GT(d.HelpPanel->geometry().top(), d.Scroll->geometry().top());

    const std::unique_ptr<TKtParam> plain = Integer();
    TParamEditForm none;
    none.Edit(nullptr, *plain, 0);
    EXPECT_TRUE(none.HelpPanel->isHidden());
    // A second edit of the same dialog without a remark hides it again.
    d.Edit(nullptr, *plain, 0);
    EXPECT_TRUE(d.HelpPanel->isHidden());
}

// Both coefficients let Edit() succeed and fail only on the way back: multiplying 4 by 0 works,
// dividing 5 by it does not, and the reference becomes unreadable after entry. The dialog must
// then stay open with the typed text, the old raw value, one message and one log line.
TEST(ParamEditForm, CoefficientErrorAtOkKeepsTheDialogOpen)
{
    TFakeAccess access;
    auto zeroA = Integer();
    zeroA->SetA("0");
    auto reference = Integer();
    reference->SetA("[Ref]");
    const struct {
        TKtParam* param;
        bool readableAtOk;
        const char* message; // part of it
        const char* logged; // null: the message
    } cases[] = {
        { zeroA.get(), true, "", nullptr },
        { reference.get(), false,
            "The value of P_I cannot be converted: Ref could not be read (not read). Nothing was written.",
            "Ref could not be read (not read)" },
    };
    for (const auto& c : cases) {
        TLogCapture log;
        access.Readable = true;
        TTestEditForm d;
        d.Edit(&access, *c.param, 4);
        d.show();
        Type(d, "5");
        // Changed only now, because a reference that cannot be read during Edit() would throw
        // there and OK would never be reached.
        access.Readable = c.readableAtOk;
        QTest::keyClick(d.ValueEdit, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        ASSERT_EQ(d.Messages.size(), 1);
        EXPECT_FALSE(d.Messages[0].isEmpty());
        // The empty text of the zero case is contained in any message, so that case checks only
        // that there is one.
        EXPECT_TRUE(d.Messages[0].contains(c.message)) << d.Messages[0].toStdString();
        EXPECT_EQ(d.ValueEdit->text(), "5");
        EXPECT_EQ(d.RawValue(), 4);
        const std::vector<std::string> lines = log.TextsOf("TParamEditForm.ButtonOkClick");
        ASSERT_EQ(lines.size(), 1u);
        // For the reference the log holds just the cause, while the user's message wraps it with
        // the parameter name and the consequence.
        EXPECT_EQ(lines[0], "Exception : " + (c.logged ? c.logged : d.Messages[0].toStdString()));

        // Once the coefficient can be had again, the same text goes through.
        access.Readable = true;
        // Only the reference recovers; a coefficient of 0 cannot be divided by however often OK is
        // pressed.
        if (c.param == reference.get()) {
            d.ButtonOk->click();
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_EQ(d.RawValue(), 0); // 5 / 10 rounds to the even 0
        }
    }
}

// The range is checked at OK and not while typing, since these texts do convert: 6553.6 / 0.1 is
// 65536, one more than 16 bits hold, and -1 has no place in an unsigned parameter. The limits in
// the message are in shown units, hence 6553.5 for raw 65535.
TEST(ParamEditForm, ValueTheRegisterCannotHoldKeepsTheDialogOpen)
{
    const std::unique_ptr<TKtParam> fixed = FixedPoint();
    auto unsignedInt = Integer();
    const struct {
        TKtParam* param;
        const char* typed;
        const char* message;
    } cases[] = {
        { fixed.get(), "6553.6", "\"6553.6\" is out of range for P_F (0.0 .. 6553.5)" },
        { unsignedInt.get(), "-1", "\"-1\" is out of range for P_I (0 .. 65535)" },
    };
    for (const auto& c : cases) {
        TLogCapture log;
        TTestEditForm d;
        d.Edit(nullptr, *c.param, 4);
        d.show();
        Type(d, c.typed);
        d.ButtonOk->click();
        EXPECT_TRUE(d.isVisible()) << c.typed;
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(d.RawValue(), 4); // nothing taken
        // Also proves that OK was enabled, as click() on a disabled button does nothing.
        ASSERT_EQ(d.Messages.size(), 1);
        EXPECT_EQ(d.Messages[0].toStdString(), c.message);
        EXPECT_EQ(log.TextsOf("TParamEditForm.ButtonOkClick"),
            std::vector<std::string> { std::string("Exception : ") + c.message });
    }
}

// On entry there is no text to keep, so the error goes to the caller as an exception instead of a
// message. An unreadable reference and one without its closing bracket end in the same type.
TEST(ParamEditForm, CoefficientErrorOnEntryLeavesEdit)
{
    TFakeAccess access;
    access.Readable = false;
    auto p = Integer();
    p->SetA("[Ref]");
    TParamEditForm d;
    EXPECT_THROW(d.Edit(&access, *p, 1), EKtParamError);
    auto bad = Integer();
    bad->SetA("[Ref");
    EXPECT_THROW(d.Edit(&access, *bad, 1), EKtParamError);
}

TEST(ParamEditForm, OddDescriptionsStillGiveAUsableDialog)
{
    std::vector<std::unique_ptr<TKtParam>> params;
    // The returned reference stays valid while the vector grows, because the parameters live on
    // the heap and only their pointers move.
    auto add = [&params](const char* mode) -> TKtParam& {
        params.push_back(std::make_unique<TKtParam>());
        params.back()->Name = mode;
        params.back()->SetMode(mode);
        return *params.back();
    };
    add("BIT"); // no items
    add("SLIST"); // no items
    AddItem(add("SLIST"), 0, "empty"); // an item without sub-items
    AddItem(add("DLIST"), 0, "a"); // the same for lists per item
    AddItem(add("BIT"), 0, "zero mask"); // a box that no value ticks
    AddItem(add("XYZ"), 1, "ignored", { 1 }); // unknown mode: a plain number
    AddItem(add(""), 3, "no mode", { 1, 2 });
    for (const auto& p : params) {
        TParamEditForm d;
        // All 16 bits set, a value that most of these descriptions cannot represent.
        d.Edit(nullptr, *p, 65535);
        EXPECT_EQ(d.ControlCount(), TParamEditModel(*p).Controls().size()) << p->Name;
        // One past the last control gives null, which is also what lets Box() and List() return
        // null for such an index.
        EXPECT_EQ(d.ControlWidget(d.ControlCount()), nullptr);
        d.show();
        // Touches each control once to show that none of them breaks the dialog. For a list
        // without entries count() - 1 is -1, which just means no selection.
        for (size_t i = 0; i < d.ControlCount(); ++i) {
            if (QCheckBox* box = Box(d, i))
                box->click();
            else if (QComboBox* list = List(d, i))
                list->setCurrentIndex(list->count() - 1);
        }
        // The loop may have rewritten the field, so a known number is typed before OK.
        Type(d, "1");
        d.ButtonOk->click();
        EXPECT_EQ(d.result(), QDialog::Accepted) << p->Name;
        EXPECT_EQ(d.RawValue(), 1) << p->Name;
    }
}

// The rows belong to the last Edit() alone. Going from bits to a plain number and back must
// neither leave old controls behind nor skip setting the new ones because the value, 2, has not
// changed.
TEST(ParamEditForm, ASecondEditRebuildsTheRows)
{
    const std::unique_ptr<TKtParam> bits = Bits();
    const std::unique_ptr<TKtParam> integer = Integer();
    TParamEditForm d;
    d.Edit(nullptr, *bits, 2);
    EXPECT_EQ(d.ControlCount(), 3u);
    d.Edit(nullptr, *integer, 2);
    EXPECT_EQ(d.ControlCount(), 0u);
    EXPECT_TRUE(d.Scroll->widget()->findChildren<QCheckBox*>().isEmpty());
    // The same value again still sets the new controls.
    d.Edit(nullptr, *bits, 2);
    ASSERT_EQ(d.ControlCount(), 3u);
    EXPECT_TRUE(Box(d, 1)->isChecked());
    // Two boxes, not four: those of the first edit are really gone from the rows.
    EXPECT_EQ(d.Scroll->widget()->findChildren<QCheckBox*>().size(), 2);
}

// A BIT parameter with `boxes` check boxes.
std::unique_ptr<TKtParam> ManyBits(int boxes)
{
    auto p = std::make_unique<TKtParam>();
    p->Name = "P_M";
    p->SetMode("BIT");
    // The masks start again at 1 after 16 boxes to stay within 16 bits. The overlap does not
    // matter here, as only the number of rows counts.
    for (int i = 0; i < boxes; ++i)
        AddItem(*p, 1 << (i % 16), "Bit " + std::to_string(i));
    return p;
}

// Height the rows want at the present viewport width. Call it after show(), when the layout has
// given the viewport its real width; rows that wrap need more height when narrower, so the size
// hint alone would not do for them.
int RowsNeed(const TParamEditForm& d)
{
    const QWidget* rows = d.Scroll->widget();
    const int width = d.Scroll->viewport()->width();
    return rows->hasHeightForWidth() ? rows->heightForWidth(width) : rows->sizeHint().height();
}

TEST(ParamEditForm, ShowingGrowsToTheRowsAndCentres)
{
    TParamEditForm d;
    const std::unique_ptr<TKtParam> p = ManyBits(8);
    d.Edit(nullptr, *p, 0);
    d.show();
    const QRect avail = d.screen()->availableGeometry();
    ASSERT_GT(avail.height(), 0);
    EXPECT_GT(d.height(), 169);
    EXPECT_EQ(d.width(), 503);
    // All rows fit, with the 10 pixels to spare.
    EXPECT_EQ(d.Scroll->viewport()->height(), RowsNeed(d) + 10);
    const QRect frame = d.frameGeometry();
    // One pixel of tolerance, because centring an odd difference has to round.
    EXPECT_LE(std::abs(frame.center().y() - avail.center().y()), 1);
    EXPECT_LE(std::abs(frame.center().x() - avail.center().x()), 1);
    EXPECT_EQ(d.focusWidget(), d.ValueEdit);
}

TEST(ParamEditForm, ShowingGivesTheGrowthToTheRowsNotToTheHelp)
{
    TParamEditForm d;
    const std::unique_ptr<TKtParam> p = ManyBits(8);
    p->Rem = "A remark of one line.";
    d.Edit(nullptr, *p, 0);
    d.show();
    // The splitter could share the added height between its two parts; the rows have to get enough
    // of it to be seen without scrolling, while the help keeps some height.
    EXPECT_GE(d.Scroll->viewport()->height(), RowsNeed(d));
    EXPECT_GT(d.HelpPanel->height(), 0);
}

TEST(ParamEditForm, ShowingNeverGrowsBeyondTheScreen)
{
    TParamEditForm d;
    // Enough rows to need more height than the screen offers, which the last check of this test
    // confirms.
    const std::unique_ptr<TKtParam> p = ManyBits(80);
    d.Edit(nullptr, *p, 0);
    d.show();
    const QRect avail = d.screen()->availableGeometry();
    // The frame is compared, not the dialog's own height, so that the title bar stays on the
    // screen too.
    EXPECT_EQ(d.frameGeometry().height(), avail.height());
    EXPECT_EQ(d.frameGeometry().top(), avail.top());
    EXPECT_LT(d.Scroll->viewport()->height(), RowsNeed(d)); // the rest scrolls
}

TEST(ParamEditForm, ShowingKeepsTheSizeWhenTheRowsFit)
{
    TParamEditForm d;
    const std::unique_ptr<TKtParam> p = Integer();
    d.Edit(nullptr, *p, 0);
    d.show();
    // Precondition of the test: if the rows did not fit, growing would be right and the size check
    // below would mean nothing.
    ASSERT_LE(RowsNeed(d), d.Scroll->viewport()->height());
    EXPECT_EQ(d.size(), QSize(503, 169));
    const QRect avail = d.screen()->availableGeometry();
    EXPECT_LE(std::abs(d.frameGeometry().center().y() - avail.center().y()), 1);
}

} // namespace
