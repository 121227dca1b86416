// The parameter table: the cell texts and colours of each row, the fade of a
// changed value over six repaints, the mark area and the alignment of what is
// drawn, and a value coding error inside the painter.
#include "UiTestSupport.h"

#include "app/Settings.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "comm/UpdateGridThread.h"
#include "comm/UpdateList.h"
#include "model/DataFiles.h"
#include "model/KtParam.h"
#include "model/ParamParser.h"
#include "ui/device/ParamGridDelegate.h"
#include "ui/device/ParamGridModel.h"

#include "FakeDrive.h"
#include "TempDir.h"

#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{

// Tests rely on this order: Speed is row 0, State row 1 and Long row 6, and the row decides the
// stripe colour. Addresses come in decimal and hex, so 255 must show as 0x00FF and 0x10 as 0x0010.
// Ratio carries an unclosed "[Missing", which parses without complaint and fails later, when its
// value is turned into text.
const char* const GroupText = "GROUP=G\n"
                              "PARAM=Speed\nADDR=255\nTITLE=Speed setpoint\nUNITS=Hz\nDEFAULT=50\n"
                              "CHANGE=rw\nREM=Set from the panel\n"
                              "PARAM=State\nADDR=0x10\nTITLE=Drive state\nMODE=SLIST\nLIST=States\n"
                              "SUBITEM=0:Stop\nSUBITEM=1:Run\n"
                              "PARAM=Command\nADDR=17\nTITLE=Command word\nCHANGE=wo\n"
                              "PARAM=Secret\nADDR=18\nTITLE=Service counter\nHIDDEN\n"
                              "PARAM=MotorCurrent\nADDR=19\nTITLE=Rated current\nMOTORDATA=INOM\nHIDDEN\n"
                              "PARAM=Ratio\nADDR=20\nTITLE=Gear ratio\nA=[Missing\n"
                              "PARAM=Long\nADDR=21\nTITLE=A description far too long for the narrow column "
                              "it is shown in, so it is cut\n"
                              "UNITS=revolutions per minute of the motor shaft at rated load\n";

// The parser fills the device through a reference, and the caller then owns it along with its
// parameters.
std::unique_ptr<TKtDevice> ParseDevice(const std::string& text)
{
    TKtMemoryStream stream(text);
    auto device = std::make_unique<TKtDevice>();
    TParamParser(std::string("grid"), stream, *device).Parse();
    return device;
}

// Fixed colours make the expected pixels exact whatever the desktop theme is. Cream, grey and the
// pink of the flash are absent here because they do not come from the palette.
QPalette TestPalette()
{
    QPalette pal;
    pal.setColor(QPalette::Base, QColor(255, 255, 255));
    pal.setColor(QPalette::Text, QColor(1, 2, 3));
    pal.setColor(QPalette::Highlight, QColor(10, 20, 200));
    pal.setColor(QPalette::HighlightedText, QColor(250, 250, 0));
    return pal;
}

// Device owns the parameters and Params holds plain pointers into it, so these are usable for as
// long as the fixture lives. Tests change the parameters directly; gtest builds a new fixture for
// each test, so nothing carries over.
class ParamGridTest : public ::testing::Test
{
protected:
    ParamGridTest()
        : Device(ParseDevice(GroupText))
    {
        // Definition order is kept and hidden parameters are included, so an index in Params is
        // also the row number in the model.
        for (const auto& p : *Device->Groups[0])
            Params.push_back(p.get());
    }
    TKtParam* P(const char* name) const { return Device->FindParamByName(name); }

    std::unique_ptr<TKtDevice> Device;
    std::vector<TKtParam*> Params;
};

// ---------------------------------------------------------------- cell rules

struct TPaintCase {
    // What labels the case in failure messages. The members from Param to Highlighted are the
    // input, those from Brush to Mark the expected result.
    const char* What;
    const char* Param;
    bool Valid;
    int ErrorCode;
    int Value;
    int Column;
    // Counted from zero, so index 0 is the first, "odd" row in the window colour and index 1 the
    // second, cream one.
    int DataIndex;
    bool Highlighted;
    QColor Brush;
    QColor Pen;
    const char* Text;
    Qt::Alignment Align;
    TCellPaint::TMark Mark;
};

TEST_F(ParamGridTest, CellRulesByParameterColumnAndRow)
{
    // The first two colours and the highlight pair repeat TestPalette and must be changed together
    // with it.
    const QColor base(255, 255, 255), text(1, 2, 3), cream(255, 255, 230), grey(128, 128, 128);
    const QColor hl(10, 20, 200), hlText(250, 250, 0);
    const Qt::Alignment L = Qt::AlignLeft, R = Qt::AlignRight, C = Qt::AlignHCenter;
    // Neighbouring cases pin down which rule wins. An unread, selected Speed value gets the grey
    // brush but keeps the highlighted pen, and State with value 7 has no SUBITEM, so it falls back
    // to a right-aligned number.
    const TPaintCase cases[] = {
        { "first data row (odd) is the window colour", "Speed", true, 0, 10, pgcDescription, 0, false, base,
            text, "Speed setpoint", L, TCellPaint::None },
        { "second data row (even) is cream", "Speed", true, 0, 10, pgcDescription, 1, false, cream, text,
            "Speed setpoint", L, TCellPaint::None },
        { "selected cell is highlighted on any row", "Speed", true, 0, 10, pgcDescription, 1, true, hl,
            hlText, "Speed setpoint", L, TCellPaint::None },
        { "number value right-aligned", "Speed", true, 0, 10, pgcValue, 2, false, base, text, "10", R,
            TCellPaint::None },
        { "list value left-aligned", "State", true, 0, 1, pgcValue, 0, false, base, text, "1 : Run", L,
            TCellPaint::None },
        { "list value without a name stays a number", "State", true, 0, 7, pgcValue, 0, false, base, text,
            "7", R, TCellPaint::None },
        { "readable value not read yet is grey", "Speed", false, 0, 10, pgcValue, 1, false, grey, text, "---",
            R, TCellPaint::None },
        { "grey replaces the highlight too", "Speed", false, 0, 10, pgcValue, 0, true, grey, hlText, "---", R,
            TCellPaint::None },
        { "failed read shows the bare code, left", "Speed", false, 2, 10, pgcValue, 0, false, grey, text,
            "Error :2", L, TCellPaint::None },
        { "write-only value is never grey", "Command", false, 0, 5, pgcValue, 0, false, base, text, "---", R,
            TCellPaint::None },
        { "write-only value on an even row keeps the cream", "Command", false, 0, 5, pgcValue, 1, false,
            cream, text, "---", R, TCellPaint::None },
        { "only the Value cell of an unread parameter is grey", "Speed", false, 0, 10, pgcUnits, 0, false,
            base, text, "Hz", C, TCellPaint::None },
        { "address as four upper-case hex digits", "Speed", true, 0, 0, pgcAddr, 0, false, base, text,
            "0x00FF", L, TCellPaint::None },
        { "hex address text", "State", true, 0, 0, pgcAddr, 0, false, base, text, "0x0010", L,
            TCellPaint::None },
        { "RW centred, stored upper case", "Speed", true, 0, 0, pgcRW, 0, false, base, text, "RW", C,
            TCellPaint::None },
        { "Default left", "Speed", true, 0, 0, pgcDefault, 0, false, base, text, "50", L, TCellPaint::None },
        { "Note left", "Speed", true, 0, 0, pgcNote, 0, false, base, text, "Set from the panel", L,
            TCellPaint::None },
        { "plain Id has no mark", "Speed", true, 0, 0, pgcId, 0, false, base, text, "Speed", L,
            TCellPaint::None },
        { "hidden parameter gets the star", "Secret", true, 0, 0, pgcId, 0, false, base, text, "Secret", L,
            TCellPaint::Star },
        { "motor data wins over hidden", "MotorCurrent", true, 0, 0, pgcId, 0, false, base, text,
            "MotorCurrent", L, TCellPaint::Motor },
        { "marks only in the Id column", "Secret", true, 0, 0, pgcDescription, 0, false, base, text,
            "Service counter", L, TCellPaint::None },
    };
    for (const TPaintCase& c : cases) {
        TKtParam* p = P(c.Param);
        ASSERT_NE(p, nullptr) << c.Param;
        // Cases share the same parameter objects, so the whole state is set each time; otherwise a
        // case would inherit the Valid or ErrorCode of an earlier one.
        p->Valid = c.Valid;
        p->ErrorCode = c.ErrorCode;
        p->Value = c.Value;
        // A mark above zero would blend pink into the Value brush and hide the plain colour under
        // test.
        p->ChangeMark = 0;
        const TCellPaint cell
            = ParamCellPaint(nullptr, p, c.Column, c.DataIndex, c.Highlighted, TestPalette());
        EXPECT_EQ(cell.Brush, c.Brush) << c.What;
        EXPECT_EQ(cell.Pen, c.Pen) << c.What;
        EXPECT_EQ(cell.Text.toStdString(), c.Text) << c.What;
        EXPECT_EQ(cell.Align, c.Align) << c.What;
        EXPECT_EQ(cell.Mark, c.Mark) << c.What;
        // None of the cases uses Ratio, the parameter whose value cannot be turned into text, so
        // an error here means a rule broke.
        EXPECT_TRUE(cell.Error.isEmpty()) << c.What;
        EXPECT_EQ(cell.FadeLevel, 0) << c.What;
    }
}

TEST_F(ParamGridTest, RowWithoutParameterHasColoursButNoText)
{
    // Index 3 is the fourth row and therefore cream: the stripe follows the index and needs no
    // parameter.
    const TCellPaint cell = ParamCellPaint(nullptr, nullptr, pgcValue, 3, false, TestPalette());
    EXPECT_EQ(cell.Brush, QColor(255, 255, 230));
    EXPECT_TRUE(cell.Text.isEmpty());
    EXPECT_EQ(cell.Mark, TCellPaint::None);
}

// Each channel is base + (pink - base) * level / 6, rounded, with pink at (255, 160, 205). For
// white at level 1, green is 255 - 95/6 = 239.17, giving 239, and blue is 255 - 50/6 = 246.67,
// giving 247. Exact halves go to the even number, which plain round-half-up would get wrong.
TEST(ParamGridRules, FadeBlendsTowardsPinkBySixths)
{
    struct {
        QColor Base;
        int Level;
        QColor Expected;
    } const cases[] = {
        { QColor(255, 255, 255), 0, QColor(255, 255, 255) },
        { QColor(255, 255, 255), 6, QColor(255, 160, 205) },
        { QColor(255, 255, 255), 1, QColor(255, 239, 247) },
        { QColor(255, 255, 230), 3, QColor(255, 208, 218) }, // 207.5 and 217.5 go to the even neighbour
        { QColor(2, 0, 0), 3, QColor(128, 80, 102) }, // 128.5 and 102.5 as well: down
        { QColor(128, 128, 128), 6, QColor(255, 160, 205) },
        { QColor(128, 128, 128), 2, QColor(170, 139, 154) },
        { QColor(10, 20, 200), 1000, QColor(255, 160, 205) }, // levels above six count as six
    };
    for (const auto& c : cases)
        EXPECT_EQ(FadeColor(c.Base, c.Level), c.Expected)
            << c.Base.name().toStdString() << " level " << c.Level;
}

// The arguments are the column's alignment, the text width and the available width. The alignment
// survives only if the text is strictly narrower: 99 in 100 stays right, 100 in 100 already turns
// left. A text that has to be cut thus shows its beginning.
TEST(ParamGridRules, WideTextIsLeftAlignedWhateverTheColumnSays)
{
    EXPECT_EQ(FitAlignment(Qt::AlignRight, 99, 100), Qt::AlignRight);
    EXPECT_EQ(FitAlignment(Qt::AlignRight, 100, 100), Qt::AlignLeft);
    EXPECT_EQ(FitAlignment(Qt::AlignHCenter, 250, 100), Qt::AlignLeft);
    EXPECT_EQ(FitAlignment(Qt::AlignHCenter, 10, 100), Qt::AlignHCenter);
}

TEST(ParamGridRules, MarkAreaOfTheIdColumn)
{
    // QRect::right() is left + width - 1, so this cell ends at pixel 109 and a 2-pixel margin puts
    // the last text pixel at 107.
    const QRect cell(10, 20, 100, 24);
    const TCellGeometry id = ParamCellGeometry(cell, pgcId);
    // The mark covers x from 12 to 31, since 24 - 4 = 20 pixels wide; pixel 32 stays free and the
    // text starts at 33.
    EXPECT_EQ(id.Mark, QRect(12, 20, 20, 24)); // full height, height less 4 wide
    EXPECT_EQ(id.Text.left(), 33); // one pixel right of the mark
    EXPECT_EQ(id.Text.right(), 107); // 2 pixels off the right edge
    const TCellGeometry other = ParamCellGeometry(cell, pgcValue);
    EXPECT_TRUE(other.Mark.isEmpty());
    // Without a mark the text gets the full width less both margins, 100 - 2 - 2 = 96, while the
    // height is not reduced.
    EXPECT_EQ(other.Text, QRect(12, 20, 96, 24));
}

TEST(ParamGridRules, MotorPictureFromTheImagesFolderOrDrawn)
{
    {
        TAppFolderScope folder; // no images folder at all
        const QImage drawn = LoadMotorImage();
        ASSERT_FALSE(drawn.isNull());
        EXPECT_EQ(drawn.size(), QSize(32, 32));
        EXPECT_NE(drawn.pixelColor(15, 18).alpha(), 0); // the body is there
    }
    {
        TAppFolderScope folder;
        // The file exists but cannot be decoded, which must end in the drawn picture just as a
        // missing file does.
        folder.Dir().Write("images/motor.png", "not a picture");
        EXPECT_EQ(LoadMotorImage(), DrawnMotorImage(32));
    }
    SetAppFolder(KT_RUNTIME_DIR);
    // The application folder is global state. A destructor resets it even when the ASSERT_TRUE
    // below returns early, so later tests do not run with this folder.
    struct TRestore {
        ~TRestore() { SetAppFolder(""); }
    } restore;
    QImage shipped;
    ASSERT_TRUE(shipped.load(QString::fromStdString(std::string(KT_RUNTIME_DIR) + "/images/motor.png")));
    EXPECT_EQ(LoadMotorImage(), shipped);
    // If both pictures were equal, the comparison above could not tell loading the file from
    // falling back to the drawn one.
    EXPECT_NE(shipped, DrawnMotorImage(32));
}

// ---------------------------------------------------------------- the model

TEST_F(ParamGridTest, ModelRowsHeadersAndCellTexts)
{
    TParamGridModel model;
    model.SetParams(Params);
    ASSERT_EQ(model.rowCount(), static_cast<int>(Params.size()));
    ASSERT_EQ(model.columnCount(), 8);
    const char* headers[] = { "Id", "Addr", "Description", "Value", "Units", "Default", "RW", "Note" };
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString().toStdString(), headers[c]);
        EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignCenter);
    }
    EXPECT_EQ(model.Param(0), P("Speed"));
    // Row numbers outside the table give null on both sides; Count() is the first one past the
    // end.
    EXPECT_EQ(model.Param(-1), nullptr);
    EXPECT_EQ(model.Param(model.Count()), nullptr);

    // The parameter is changed behind the model's back and data() still returns the new text, so
    // cell texts are worked out on each call and not stored by SetParams.
    TKtParam* speed = P("Speed");
    speed->Valid = false;
    speed->ErrorCode = 2;
    EXPECT_EQ(model.data(model.index(0, pgcValue)).toString(), QString("Error :2"));
    EXPECT_EQ(model.data(model.index(0, pgcAddr)).toString(), QString("0x00FF"));
    speed->Valid = true;
    // The largest 16-bit value must appear unsigned, not as -1.
    speed->Value = 65535;
    EXPECT_EQ(model.data(model.index(0, pgcValue)).toString(), QString("65535"));

    model.SetParams({});
    EXPECT_EQ(model.rowCount(), 0);
}

// Views call data() from inside Qt's event handling, which does not support exceptions passing
// through it, so the message has to come back as the cell text.
TEST_F(ParamGridTest, ModelReturnsCodingErrorsAsTextInsteadOfThrowing)
{
    TParamGridModel model;
    model.SetParams(Params);
    TKtParam* ratio = P("Ratio");
    // Unread readable values show "---", as in the cell rules above; marking this one valid makes
    // the model really work out the value and hit the broken definition.
    ratio->Valid = true;
    const int row = static_cast<int>(std::find(Params.begin(), Params.end(), ratio) - Params.begin());
    QVariant v;
    EXPECT_NO_THROW(v = model.data(model.index(row, pgcValue)));
    EXPECT_EQ(v.toString(), QString("Invalid item definition in Ratio"));

    // The address is kept as text and converted when the Addr cell is asked for, so the bad digits
    // surface in data() and not in SetParams. The model refers to this local object, which
    // therefore has to outlive the call below.
    TKtParam bad;
    bad.Addr = "0xZZ";
    model.SetParams({ &bad });
    EXPECT_NO_THROW(v = model.data(model.index(0, pgcAddr)));
    EXPECT_NE(v.toString().indexOf("is an invalid integer"), -1) << v.toString().toStdString();
}

TEST_F(ParamGridTest, RepaintRowSignalsTheWholeRow)
{
    TParamGridModel model;
    model.SetParams(Params);
    QModelIndex first, last;
    int count = 0;
    // The lambda runs directly inside the emitting call, so count and the two indexes are up to
    // date as soon as RepaintRow returns.
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
            first = a;
            last = b;
            ++count;
        });
    model.RepaintRow(2);
    // One signal spans columns 0 to 7; eight signals of one cell each would fail here.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(first, model.index(2, 0));
    EXPECT_EQ(last, model.index(2, 7));
    model.RepaintRow(model.Count()); // no such row: nothing
    EXPECT_EQ(count, 1);
}

// ---------------------------------------------------------------- painting

// A table as the device window shows it, painted into an image on demand.
// Nothing processes events between two Paint calls, so each call is exactly
// one repaint of every visible cell.
class PaintedGridTest : public ParamGridTest
{
protected:
    void SetUp() override
    {
        Model.SetParams(Params);
        View.setModel(&Model);
        View.setItemDelegate(&Delegate);
        View.verticalHeader()->hide();
        View.setPalette(TestPalette());
        // Eight columns of 110 pixels take 880 of the 900, so no column is scrolled out of the
        // viewport that Paint captures.
        View.resize(900, 400);
        for (int c = 0; c < 8; ++c)
            View.setColumnWidth(c, 110);
        View.show();
        // Showing the window queues paint events. They are handled here, before a test raises a
        // mark, because a late repaint would use up one fade level and shift every expected
        // colour.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
        QCoreApplication::processEvents();
    }

    // Calling this has a side effect: each repaint of a Value cell lowers a ChangeMark above zero
    // by one. Take one image and inspect it several times when several cells are compared at the
    // same level.
    QImage Paint()
    {
        // The image has the size of the viewport, so rectangles from visualRect index its pixels
        // without any offset. A new QImage holds undefined pixels, hence the fill.
        QImage image(View.viewport()->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        View.viewport()->render(&image);
        return image;
    }
    QRect Cell(const TKtParam* p, int column) const
    {
        const int row = static_cast<int>(std::find(Params.begin(), Params.end(), p) - Params.begin());
        return View.visualRect(Model.index(row, column));
    }
    // The brush of a cell: a pixel left of the text area.
    static QColor BrushAt(const QImage& image, const QRect& cell)
    {
        // One pixel in from the left lies within the 2-pixel margin, which neither text nor mark
        // reaches, so this pixel shows the background alone.
        return image.pixelColor(cell.left() + 1, cell.center().y());
    }
    // Leftmost and rightmost columns of the cell with a pixel that is not the brush.
    static std::pair<int, int> InkSpan(const QImage& image, const QRect& cell)
    {
        // Columns are scanned from left to right; the first hit sets lo, each hit moves hi, and
        // the break skips the rest of a column already known to have ink. A cell with nothing
        // drawn gives { -1, -1 }, so callers must rule that out before a "less than" check.
        const QColor brush = BrushAt(image, cell);
        int lo = -1, hi = -1;
        for (int x = cell.left(); x <= cell.right(); ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                if (image.pixelColor(x, y) != brush) {
                    if (lo < 0)
                        lo = x;
                    hi = x;
                    break;
                }
        return { lo, hi };
    }

    // QTableView does not own its model or delegate. Members are destroyed in reverse order, so
    // View goes first and never points at a dead Model or Delegate.
    TParamGridModel Model;
    TParamGridDelegate Delegate;
    QTableView View;
};

// Entry 0 is level 1 and entry 5 is level 6, the full pink, so a level is looked up as [level -
// 1].
const QColor WhiteFade[] = { QColor(255, 239, 247), QColor(255, 223, 238), QColor(255, 208, 230),
    QColor(255, 192, 222), QColor(255, 176, 213), QColor(255, 160, 205) };
// Red and green match the white row; only blue differs, running from 230 down to 205. Level 4
// gives 230 - 25 * 4 / 6 = 213.33, so 213.
const QColor CreamFade[] = { QColor(255, 239, 226), QColor(255, 223, 222), QColor(255, 208, 218),
    QColor(255, 192, 213), QColor(255, 176, 209), QColor(255, 160, 205) };

TEST_F(PaintedGridTest, AChangedValueFadesOverSixRepaintsThenPaintsPlainly)
{
    TKtParam* speed = P("Speed"); // first row: window colour
    TKtParam* state = P("State"); // second row: cream
    for (TKtParam* p : { speed, state }) {
        p->Valid = true;
        p->StoreRead(0, 10, 1);
        // Gives both rows a known value of 10 with no flash pending, whatever the first store did
        // to the mark.
        p->ChangeMark = 0;
    }
    EXPECT_EQ(BrushAt(Paint(), Cell(speed, pgcValue)), QColor(255, 255, 255));

    // Going from 10 to 11 raises the mark, and the first repaint after it must show level 6.
    speed->StoreRead(0, 11, 1);
    state->StoreRead(0, 11, 1);
    Model.RepaintRow(0);
    Model.RepaintRow(1);
    for (int level = 6; level >= 1; --level) {
        // Both rows are checked in one image; a Paint per row would advance the fade twice in each
        // round.
        const QImage image = Paint();
        EXPECT_EQ(BrushAt(image, Cell(speed, pgcValue)), WhiteFade[level - 1]) << "level " << level;
        EXPECT_EQ(BrushAt(image, Cell(state, pgcValue)), CreamFade[level - 1]) << "level " << level;
        // Only the Value cell flashes.
        EXPECT_EQ(BrushAt(image, Cell(speed, pgcUnits)), QColor(255, 255, 255));
    }
    const QImage after = Paint();
    EXPECT_EQ(BrushAt(after, Cell(speed, pgcValue)), QColor(255, 255, 255));
    EXPECT_EQ(BrushAt(after, Cell(state, pgcValue)), QColor(255, 255, 230));
    EXPECT_EQ(speed->ChangeMark, 0);

    // The same value once more is no change.
    speed->StoreRead(0, 11, 1);
    EXPECT_EQ(BrushAt(Paint(), Cell(speed, pgcValue)), QColor(255, 255, 255));
}

TEST_F(PaintedGridTest, FlashOfAnUnreadValueBlendsFromGrey)
{
    TKtParam* speed = P("Speed");
    speed->Valid = false;
    // Starting at level 2 gives two blended repaints and then plain grey. For red, 128 + 127 * 2 /
    // 6 = 170.33 and 128 + 127 / 6 = 149.17, hence 170 and 149. The three Paint calls depend on
    // their order.
    speed->ChangeMark = 2;
    EXPECT_EQ(BrushAt(Paint(), Cell(speed, pgcValue)), QColor(170, 139, 154));
    EXPECT_EQ(BrushAt(Paint(), Cell(speed, pgcValue)), QColor(149, 133, 141));
    EXPECT_EQ(BrushAt(Paint(), Cell(speed, pgcValue)), QColor(128, 128, 128));
}

// The refresh thread's reads against a drive on a fake line: the first good
// value replaces the grey without a flash; a later change flashes.
TEST_F(PaintedGridTest, FirstGoodReadDoesNotFlashButAChangeDoes)
{
    TFakeDrive drive(1);
    TKtModbus master(drive.Factory());
    master.SetComParam("COM1,115200,N,1");
    // Register 255 is the ADDR of Speed, and the drive's number 1 matches context.Address below.
    drive.Slave().DefineRegister(255, 10);
    TDeviceContext context;
    context.Modbus = &master;
    context.Address = 1;
    context.Device = Device.get();
    TUpdateList list;
    TKtParam* speed = P("Speed");
    list.Assign({ speed });
    std::atomic<bool> enabled { true };
    // Runs a fresh refresh thread until Speed holds the value, and stops it again before
    // returning. Nothing is painted meanwhile, so a mark raised by a read is still at its full
    // level for the first Paint afterwards.
    auto readUntil = [&](int value) {
        TUpdateGridThread thread(context, list, enabled);
        thread.Start();
        // The deadline keeps a failing read from hanging the test; the loop then just ends and the
        // assertions after the call report the wrong state.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waiting for two reads makes the result survive a repeat of the same value, not just the
        // first store.
        while (!(speed->Valid && speed->Value == value && thread.Reads() >= 2)
            && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        thread.Terminate();
        // Once the thread has been joined it no longer writes to the parameter, so the following
        // Paint sees a settled value and mark.
        thread.WaitFor();
    };

    EXPECT_EQ(BrushAt(Paint(), Cell(speed, pgcValue)), QColor(128, 128, 128)); // not read yet
    readUntil(10);
    ASSERT_TRUE(speed->Valid);
    // The value was replaced and the grey is gone, yet the brush is plain white: the step from
    // unread to read does not count as a change.
    EXPECT_EQ(BrushAt(Paint(), Cell(speed, pgcValue)), QColor(255, 255, 255));
    EXPECT_EQ(Model.CellText(0, pgcValue), QString("10"));

    drive.Slave().SetRegister(255, 11);
    readUntil(11);
    ASSERT_EQ(speed->Value, 11);
    for (int level = 6; level >= 1; --level)
        EXPECT_EQ(BrushAt(Paint(), Cell(speed, pgcValue)), WhiteFade[level - 1]) << "level " << level;
    EXPECT_EQ(BrushAt(Paint(), Cell(speed, pgcValue)), QColor(255, 255, 255));
}

TEST_F(PaintedGridTest, ListAndErrorTextsStartLeftNumbersEndRight)
{
    TKtParam* speed = P("Speed");
    TKtParam* state = P("State");
    speed->Valid = true;
    speed->Value = 10;
    state->Valid = true;
    state->Value = 1;
    QImage image = Paint();
    const QRect number = Cell(speed, pgcValue);
    const QRect list = Cell(state, pgcValue);
    const auto numberInk = InkSpan(image, number);
    const auto listInk = InkSpan(image, list);
    ASSERT_GE(numberInk.first, 0);
    // With no ink the first column is -1, which would satisfy the "less than" check on the list
    // text below without anything being drawn.
    ASSERT_GE(listInk.first, 0);
    EXPECT_GT(numberInk.first, number.center().x());
    EXPECT_LE(numberInk.second, number.right() - 2);
    // The 8 pixels allow for the 2-pixel margin plus the blank space a font may leave before its
    // first glyph.
    EXPECT_LT(listInk.first, list.left() + 8);

    speed->Valid = false;
    speed->ErrorCode = 2;
    // The earlier image still shows the number, so a new one is needed; the cell rectangles stay
    // valid because the layout has not changed.
    image = Paint();
    const auto errorInk = InkSpan(image, number);
    EXPECT_LT(errorInk.first, number.left() + 8);
    EXPECT_GE(errorInk.first, number.left() + 2); // never in the 2-pixel margin
}

TEST_F(PaintedGridTest, TooWideTextIsCutToTheTextArea)
{
    const QImage image = Paint();
    // A centred column: a short text sits in the middle; a too wide one
    // fills the text area from its left and never reaches the margins.
    const QRect shortUnits = Cell(P("Speed"), pgcUnits);
    const auto shortInk = InkSpan(image, shortUnits);
    ASSERT_GE(shortInk.first, 0);
    // Twenty pixels in is well past where left-aligned text would start, so this tells centred
    // from left-aligned.
    EXPECT_GT(shortInk.first, shortUnits.left() + 20);
    const QRect longUnits = Cell(P("Long"), pgcUnits);
    const auto longInk = InkSpan(image, longUnits);
    ASSERT_GE(longInk.first, 0);
    EXPECT_GE(longInk.first, longUnits.left() + 2);
    EXPECT_LT(longInk.first, longUnits.left() + 8);
    EXPECT_LE(longInk.second, longUnits.right() - 2);
    // (The case only holds when the text really is wider than its area.)
    const QFontMetrics metrics(View.font());
    // Row 6 is Long, and the 4 pixels are the two margins. With a smaller font the text might fit,
    // and the checks above would no longer test cutting.
    EXPECT_GT(metrics.horizontalAdvance(Model.CellText(6, pgcUnits)), longUnits.width() - 4);
}

TEST_F(PaintedGridTest, MarkAreaShowsTheMotorPictureOrTheStar)
{
    // A small picture in a single colour that no other part of the table uses makes stretching
    // visible in single pixels.
    QImage motor(8, 8, QImage::Format_RGB32);
    motor.fill(QColor(0, 200, 0));
    Delegate.SetMotorImage(motor);
    const QImage image = Paint();
    const QRect motorCell = Cell(P("MotorCurrent"), pgcId);
    const TCellGeometry g = ParamCellGeometry(motorCell, pgcId);
    EXPECT_EQ(image.pixelColor(g.Mark.center()), QColor(0, 200, 0)); // stretched over the whole area
    // An 8 by 8 picture merely centred in the area would pass the check at the centre but miss
    // this corner.
    EXPECT_EQ(image.pixelColor(g.Mark.left() + 1, g.Mark.top() + 1), QColor(0, 200, 0));

    // Counts pixels that differ from the brush inside the mark area alone; InkSpan would also pick
    // up the Id text beside it.
    auto inkInMark = [&image](const QRect& cell) {
        const TCellGeometry cg = ParamCellGeometry(cell, pgcId);
        const QColor brush = image.pixelColor(cell.left() + 1, cell.center().y());
        int ink = 0;
        for (int x = cg.Mark.left(); x <= cg.Mark.right(); ++x)
            for (int y = cg.Mark.top(); y <= cg.Mark.bottom(); ++y)
                ink += image.pixelColor(x, y) != brush;
        return ink;
    };
    EXPECT_GT(inkInMark(Cell(P("Secret"), pgcId)), 0);
    EXPECT_EQ(inkInMark(Cell(P("Speed"), pgcId)), 0);
    // The Id text starts right of the mark area.
    const QRect speedCell = Cell(P("Speed"), pgcId);
    const auto ink = InkSpan(image, speedCell);
    EXPECT_GT(ink.first, ParamCellGeometry(speedCell, pgcId).Mark.right());
}

TEST_F(PaintedGridTest, CodingErrorInThePainterIsLoggedAndTheRestIsPainted)
{
    TKtParam* ratio = P("Ratio");
    ratio->Valid = true;
    // Levels above six paint as six, which is full pink whatever the base colour, and a mark this
    // high stays above six however few repaints come before the check.
    ratio->ChangeMark = 1000;
    TKtParam* speed = P("Speed");
    speed->Valid = true;
    speed->Value = 42;
    // The capture has to exist before Paint, since the message is logged while the cell is being
    // drawn.
    TLogCapture log;
    QImage image;
    EXPECT_NO_THROW(image = Paint());
    const std::vector<std::string> lines = log.TextsOf("TDeviceForm.GridDrawCell");
    // front() on an empty vector is undefined, so this must stop the test. The number of lines is
    // left open; only the first is compared.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Exception : Invalid item definition in Ratio");
    // The failing cell got its brush (the flash too) but no text.
    const QRect cell = Cell(ratio, pgcValue);
    // The background is filled before the value text is worked out, so the error costs the cell
    // its text but not its colour.
    EXPECT_EQ(BrushAt(image, cell), QColor(255, 160, 205));
    EXPECT_EQ(InkSpan(image, cell).first, -1);
    // Other cells of that row and other rows are painted normally.
    EXPECT_GE(InkSpan(image, Cell(ratio, pgcDescription)).first, 0);
    // Speed lies in another row and was given a valid 42 above, so ink here shows that the error
    // did not end the whole repaint.
    EXPECT_GE(InkSpan(image, Cell(speed, pgcValue)).first, 0);
}

} // namespace
