/*
 * Checks the model behind a parameter editor, from typed text to list and check-box state and back
 * to a number. Each test fills a TKtParam by hand and builds a TParamEditModel on it. In the bit
 * and list tests TextChanged sets the controls from the number, so it has to run before their
 * state is read, and Compose then builds a number from whatever the controls hold. The limits
 * tests need no typed text, as that line comes from Min and Max alone.
 */
#include "model/ParamEditModel.h"
#include "ParamItems.h"
#include "model/KtParam.h"

#include <gtest/gtest.h>

namespace
{

TEST(ParamEditModel, TextIsNormalisedAndCheckedByTheCoding)
{
    TKtParam fixed;
    fixed.SetMode("FLOAT");
    fixed.SetDecimal(1);
    TKtParam integer;
    integer.SetMode("INT");
    const struct {
        TKtParam* param;
        const char* typed;
        const char* text;
        bool valid;
        bool yellow;
    } cases[] = {
        { &fixed, "12,5", "12.5", true, false },
        { &integer, "12,5", "12.5", false, true },
        { &integer, "$1F", "$1F", true, false },
        { &integer, "", "", false, false }, // empty: OK disabled, field not coloured
        { &integer, "  ", "  ", false, false },
        { &fixed, "abc", "abc", false, true },
    };
    for (const auto& c : cases) {
        // A new model for each row keeps one row's text from affecting the next.
        TParamEditModel model(*c.param);
        const TEditTextState st = model.TextChanged(c.typed);
        EXPECT_EQ(st.Text, c.text) << c.typed;
        EXPECT_EQ(st.Valid, c.valid) << c.typed;
        EXPECT_EQ(st.Yellow, c.yellow) << c.typed;
    }
}

TEST(ParamEditModel, BitParameterSetsBoxesAndFieldListsAndComposesBack)
{
    TKtParam p;
    p.SetMode("BIT");
    AddItem(p, 1, "Ready");
    AddItem(p, 2, "Run");
    // 12 covers bits 4 and 8, so this item becomes one drop-down instead of two boxes.
    AddItem(p, 12, "Direction", { 0, 4, 8 });
    TParamEditModel model(p);
    // An assertion that stops the test, because the lines below index up to Controls()[2].
    ASSERT_EQ(model.Controls().size(), 3u);
    EXPECT_EQ(model.Controls()[0].Kind, TEditControlKind::CheckBox);
    EXPECT_EQ(model.Controls()[2].Kind, TEditControlKind::DropDown);
    EXPECT_EQ(model.Controls()[2].Entries, (std::vector<std::string> { "0 : s0", "4 : s4", "8 : s8" }));

    // 6 is 4 + 2: Run is ticked, Ready is not, and Direction takes 4.
    EXPECT_TRUE(model.TextChanged("6").Valid);
    EXPECT_FALSE(model.Controls()[0].Checked);
    EXPECT_TRUE(model.Controls()[1].Checked);
    EXPECT_EQ(model.Controls()[2].Selected, 1); // sub-item 4
    model.Control(0).Checked = true; // ticking Ready
    // 1 + 2 + 4, composed from the changed box without another TextChanged.
    EXPECT_EQ(model.Compose(), 7);
}

TEST(ParamEditModel, ListsDecomposeFromTheLastItemAndFlagANumberTheyCannotCompose)
{
    TKtParam slist;
    slist.SetMode("SLIST");
    AddItem(slist, 0, "Mode", { 0, 1, 2 });
    TParamEditModel s(slist);
    const TEditTextState st = s.TextChanged("7");
    EXPECT_TRUE(st.Valid);
    // Selected is an index; the entry there is 2, the largest value not above 7.
    EXPECT_EQ(s.Controls()[0].Selected, 2);
    EXPECT_TRUE(st.Mismatch); // the list composes 2, not 7
    // The same model is used again, so this also shows that an earlier mismatch does not stick.
    EXPECT_FALSE(s.TextChanged("1").Mismatch);

    TKtParam dlist;
    dlist.SetMode("DLIST");
    AddItem(dlist, 0, "Units", { 0, 1, 2 });
    AddItem(dlist, 0, "Hundreds", { 0, 100, 200 });
    TParamEditModel d(dlist);
    EXPECT_FALSE(d.TextChanged("201").Mismatch);
    EXPECT_EQ(d.Controls()[1].Selected, 2); // 200 taken by the last item
    EXPECT_EQ(d.Controls()[0].Selected, 1); // the remaining 1
    EXPECT_EQ(d.Compose(), 201);
}

// Sub-items in a description need not be sorted: the largest value not
// above the number is taken wherever it stands in the list.
TEST(ParamEditModel, UnsortedSubItemsDecomposeByValue)
{
    TKtParam slist;
    slist.SetMode("SLIST");
    AddItem(slist, 0, "Mode", { 0, 2, 1 });
    TParamEditModel s(slist);
    EXPECT_FALSE(s.TextChanged("2").Mismatch);
    // Index 1 holds the value 2; the last entry, 1, would also fit under 2 but is smaller.
    EXPECT_EQ(s.Controls()[0].Selected, 1);
    EXPECT_EQ(s.Compose(), 2);

    TKtParam dlist;
    dlist.SetMode("DLIST");
    AddItem(dlist, 0, "Units", { 3, 0, 1 });
    AddItem(dlist, 0, "Tens", { 20, 0, 10, 30 });
    TParamEditModel d(dlist);
    EXPECT_FALSE(d.TextChanged("21").Mismatch);
    EXPECT_EQ(d.Controls()[1].Selected, 0); // 20, not the 10 found first walking back
    EXPECT_EQ(d.Controls()[0].Selected, 2); // the remaining 1
    EXPECT_EQ(d.Compose(), 21);
}

TEST(ParamEditModel, LimitsLine)
{
    TKtParam p;
    EXPECT_EQ(TParamEditModel(p).LimitsText(), "");
    p.Max = "50.0";
    EXPECT_EQ(TParamEditModel(p).LimitsText(), "Max:50.0");
    p.Min = "0.5";
    EXPECT_EQ(TParamEditModel(p).LimitsText(), "Min:0.5  Max:50.0");
    EXPECT_TRUE(TParamEditModel(p).Controls().empty()); // a plain number has no lists
}

TEST(ParamEditModel, LimitsLineWithOtherLabels)
{
    TKtParam p;
    EXPECT_EQ(TParamEditModel(p).LimitsText("Mn ", "Mx "), "");
    p.Min = "-5";
    EXPECT_EQ(TParamEditModel(p).LimitsText("Mn ", "Mx "), "Mn -5");
    p.Max = "5";
    // Two spaces separate the parts whatever the labels are.
    EXPECT_EQ(TParamEditModel(p).LimitsText("Mn ", "Mx "), "Mn -5  Mx 5");
}

} // namespace
