// The line monitor: its model over a million frames (the ring keeps the
// newest, the filter index stays right), and the window on a real master
// talking to the fake drive.
#include "FakeDrive.h"
#include "FakeSerialPort.h"
#include "MainTestSupport.h"
#include "UiTestSupport.h"
#include "support/TempDir.h"

#include "app/KtFiles.h"
#include "comm/AduCodec.h"
#include "comm/FrameDecoder.h"
#include "comm/KtModbus.h"
#include "ui/app/Translation.h"
#include "ui/main/MainUnit.h"
#include "ui/monitor/LineMonitorFrm.h"
#include "ui/monitor/LineMonitorModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <gtest/gtest.h>

namespace
{

// A failed read is reported but does not stop the test: the function returns whatever was read, so
// the text check that follows fails as well and prints it.
std::string FileText(const std::string& path)
{
    std::string out;
    EXPECT_TRUE(ReadFileBytes(path, out)) << path;
    return out;
}

// Frame n: a request to slave n % 7 for register n % 1000 (hex), or the
// reply; every 10th an exception.
TFrameRecord Frame(int64_t n)
{
    // The record depends on n alone, so a test can build frame n again to compare with a row
    // instead of keeping a million records. Both clocks advance by 1 ms a frame: Us by 1000
    // microseconds, WallMs by 1.
    TFrameRecord r;
    r.Us = n * 1000;
    r.WallMs = 1700000000000 + n;
    const uint8_t slave = static_cast<uint8_t>(n % 7);
    // Tested before the parity: a number ending in 9 is odd, so exceptions take the place of
    // replies and every even n stays a request. ShouldPass relies on this.
    if (n % 10 == 9) {
        r.Verdict = TFrameVerdict::Exception;
        r.Bytes = WithCrc({ slave, 0x83, 2 });
        r.Code = 2;
    } else if (n % 2 == 0) {
        r.Verdict = TFrameVerdict::Request;
        // The register goes high byte first, as Modbus sends it. For n = 500 the bytes are 0x01
        // and 0xF4, which the text filter later looks for as 0x01F4; the last two bytes ask for
        // one register.
        r.Bytes = WithCrc(
            { slave, 3, static_cast<uint8_t>((n % 1000) >> 8), static_cast<uint8_t>(n % 1000 & 0xFF), 0, 1 });
    } else {
        r.Verdict = TFrameVerdict::Reply;
        r.Bytes = WithCrc({ slave, 3, 2, 0, static_cast<uint8_t>(n & 0xFF) });
        r.ReplyMs = 1.5;
    }
    return r;
}

// Whether frame n passes the filter, by the rules stated independently.
bool ShouldPass(int64_t n, const TMonitorFilter& f)
{
    const bool error = n % 10 == 9;
    if (f.ErrorsOnly && !error)
        return false;
    if (f.Slave >= 0 && n % 7 != f.Slave)
        return false;
    // The one text the test filters by is worked out from n: 0x01F4 is 500, so it stands in the
    // requests with n % 1000 == 500. Replies carry a value and no register address. Another text
    // would need its own rule here, since it would fall through and pass everything.
    if (f.Text == QLatin1String("0x01F4"))
        return !error && n % 2 == 0 && n % 1000 == 500;
    return true;
}

TEST(LineMonitorModel, AMillionFramesKeepTheNewestInTheRingAndFilterRight)
{
    TLineMonitorModel model;
    const size_t capacity = model.Capacity();
    ASSERT_EQ(capacity, 100000u);
    TMonitorFilter slave3;
    slave3.Slave = 3;
    // Set while the model is still empty, so the filter index has to be extended with each batch
    // and trimmed as the ring drops its oldest frames. Setting it after the loop would only test
    // building the index in one go.
    model.SetFilter(slave3);
    const int64_t total = 1000000;
    const int64_t batch = 2500;
    int64_t next = 0;
    while (next < total) {
        std::vector<TFrameRecord> records;
        for (int64_t i = 0; i < batch; ++i)
            records.push_back(Frame(next++));
        model.Append(records);
        // Checked after each batch, not just at the end. The ring is full after 40 of the 400
        // batches (40 * 2500 = 100000); from then on every batch pushes out 2500 old frames, and
        // neither the frames nor the filtered rows may outgrow the capacity.
        ASSERT_LE(model.KeptFrames(), capacity);
        ASSERT_LE(static_cast<size_t>(model.rowCount()), capacity);
    }
    // The two counters part once the ring is full: the kept frames stay at 100000 while the seen
    // ones go on to 1000000.
    EXPECT_EQ(model.KeptFrames(), capacity);
    EXPECT_EQ(model.SeenFrames(), static_cast<uint64_t>(total));

    // The oldest frame still in the ring: 1000000 - 100000 = 900000. Rows are expected from here
    // on.
    const int64_t first = total - static_cast<int64_t>(capacity);
    const TMonitorFilter filters[] = {
        slave3,
        [] {
            // Both conditions must hold together: n % 10 == 9 and n % 7 == 5 first meet at n = 19
            // and then every 70 frames, so a filter that joined them with "or" would show far too
            // many rows.
            TMonitorFilter f;
            f.ErrorsOnly = true;
            f.Slave = 5;
            return f;
        }(),
        [] {
            TMonitorFilter f;
            // Matches one frame in a thousand, 900500 to 999500, which makes 100 rows out of the
            // full ring.
            f.Text = QStringLiteral("0x01F4");
            return f;
        }(),
        TMonitorFilter(),
    };
    for (const TMonitorFilter& f : filters) {
        SCOPED_TRACE(f.Slave);
        // The first filter was kept up batch by batch, the others are built
        // over the ring at once: both must give the frames the rules give.
        if (&f != &filters[0])
            model.SetFilter(f);
        std::vector<int64_t> expected;
        for (int64_t n = first; n < total; ++n)
            if (ShouldPass(n, f))
                expected.push_back(n);
        ASSERT_EQ(model.rowCount(), static_cast<int>(expected.size()));
        // Compares about 50 rows spread over the list instead of all of them: 100000 rows give a
        // step of 2001, 100 rows a step of 3. The + 1 keeps the step above zero when there are
        // fewer than 50 rows.
        for (size_t i = 0; i < expected.size(); i += expected.size() / 50 + 1) {
            const TFrameRecord r = Frame(expected[i]);
            EXPECT_EQ(model.CellText(static_cast<int>(i), TLineMonitorModel::ColRaw).toStdString(),
                HexText(r.Bytes));
        }
        // The step above can pass over the final row, so it is checked apart: this is where the
        // newest frame has to be. back() needs a non-empty list, which holds as each filter
        // matches some of the kept frames.
        const TFrameRecord last = Frame(expected.back());
        EXPECT_EQ(model.CellText(model.rowCount() - 1, TLineMonitorModel::ColRaw).toStdString(),
            HexText(last.Bytes));
    }
}

TEST(LineMonitorModel, ABatchLargerThanTheRingKeepsItsNewest)
{
    // 25 frames in one batch into a ring of 10 leave frames 15 to 24, in order, so row 0 is frame
    // 25 - 10 = 15.
    TLineMonitorModel model(10);
    std::vector<TFrameRecord> records;
    for (int64_t n = 0; n < 25; ++n)
        records.push_back(Frame(n));
    model.Append(records);
    ASSERT_EQ(model.rowCount(), 10);
    EXPECT_EQ(model.CellText(0, TLineMonitorModel::ColRaw).toStdString(), HexText(Frame(15).Bytes));
    EXPECT_EQ(model.CellText(9, TLineMonitorModel::ColRaw).toStdString(), HexText(Frame(24).Bytes));
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.KeptFrames(), 0u);
}

// Takes the frame without its CRC and adds it. The times and the remaining fields keep their
// defaults, which is enough where the test looks at the wording alone.
TFrameRecord Record(TFrameVerdict verdict, std::vector<uint8_t> bytes)
{
    TFrameRecord r;
    r.Verdict = verdict;
    r.Bytes = WithCrc(std::move(bytes));
    return r;
}

// The parameter names of the registers an exchange is about: a request's
// own, a reply's from its request; holding registers only.
TEST(LineMonitorModel, NamesTheParametersOfTheRegisters)
{
    TLineMonitorModel model;
    // An empty string means the register has no name. Register 0x12, the third one read below, has
    // none, so the list in brackets holds two names for three registers.
    model.SetParamNames([](int slave, int reg) {
        if (slave != 1)
            return QString();
        return reg == 0x10 ? QStringLiteral("P_A") : reg == 0x11 ? QStringLiteral("P_B") : QString();
    });
    // The order matters: a read reply carries values but no register address, so its names come
    // from the request before it. The last two requests must stay without names: slave 2 is
    // unknown to the callback, and function 1 reads coil 0x10, which is no holding register
    // although the callback would name that number.
    model.Append({
        Record(TFrameVerdict::Request, { 1, 3, 0, 0x10, 0, 3 }),
        Record(TFrameVerdict::Reply, { 1, 3, 6, 0, 1, 0, 2, 0, 3 }),
        Record(TFrameVerdict::Request, { 1, 6, 0, 0x11, 0, 5 }),
        Record(TFrameVerdict::Reply, { 1, 6, 0, 0x11, 0, 5 }),
        Record(TFrameVerdict::Request, { 2, 3, 0, 0x10, 0, 1 }),
        Record(TFrameVerdict::Request, { 1, 1, 0, 0x10, 0, 1 }),
    });
    const QStringList expected = {
        "read 3 registers from 0x0010 (P_A, P_B)",
        "values 1 2 3 (P_A, P_B)",
        "write 5 to 0x0011 (P_B)",
        "wrote 5 to 0x0011 (P_B)",
        "read 1 register from 0x0010",
        "read 1 coil from 0x0010",
    };
    // Stops the test on a wrong count, so the loop below cannot index past the end of the expected
    // list.
    ASSERT_EQ(model.rowCount(), expected.size());
    for (int i = 0; i < model.rowCount(); ++i)
        EXPECT_EQ(model.CellText(i, TLineMonitorModel::ColMeaning), expected[i]);
}

class LineMonitorForm : public ::testing::Test
{
protected:
    // Drive must be declared before Master: members are built in the order of declaration, and
    // Master takes its port factory from Drive. They are destroyed in reverse, so the master goes
    // before the drive it talks to.
    LineMonitorForm()
        : Drive(1)
        , Master(Drive.Factory())
    {
        Master.SetComParam("COM7,115200,N,1");
        Drive.Slave().DefineRegister(0x1234, 777);
        // A read of 0x2000 is answered with exception 2, which gives the tests an error frame to
        // show.
        Drive.Slave().Faults().ExceptionRegs[0x2000] = 2;
    }
    TFakeDrive Drive;
    TKtModbus Master;
};

TEST_F(LineMonitorForm, ShowsTheMastersFramesDecodedAndColoursErrors)
{
    // The window does not know the master; it gets a function by which it sets its tap and takes
    // it away again. The function uses Master, so the window must be gone before the fixture is.
    auto form
        = std::make_unique<TLineMonitorForm>(nullptr, [this](TFrameTap* tap) { Master.SetFrameTap(tap); });
    uint16_t v = 0;
    ASSERT_EQ(Master.ReadReg4x(1, 0x1234, v), 0);
    // The call returns the exception code the drive sent, 2, where a successful read returns 0.
    ASSERT_EQ(Master.ReadReg4x(1, 0x2000, v), 2);
    // Frames from the tap reach the model when the timer handler runs. It is called directly, so
    // the check does not have to wait for the timer.
    form->UpdateTimerTimer();
    TLineMonitorModel* m = form->Model();
    ASSERT_EQ(m->rowCount(), 4);
    EXPECT_EQ(m->CellText(0, TLineMonitorModel::ColDirection), "TX");
    EXPECT_EQ(m->CellText(0, TLineMonitorModel::ColMeaning), "read 1 register from 0x1234");
    EXPECT_EQ(m->CellText(0, TLineMonitorModel::ColRaw), "01 03 12 34 00 01 C0 BC");
    EXPECT_EQ(m->CellText(1, TLineMonitorModel::ColDirection), "RX");
    EXPECT_EQ(m->CellText(1, TLineMonitorModel::ColMeaning), "values 777");
    EXPECT_EQ(m->CellText(3, TLineMonitorModel::ColMeaning), "exception 2 ILLEGAL DATA ADDRESS");
    EXPECT_EQ(m->CellText(3, TLineMonitorModel::ColSlave), "1");
    // The reply time is measured, so the test asks only that there is one.
    EXPECT_FALSE(m->CellText(1, TLineMonitorModel::ColReply).isEmpty());
    EXPECT_FALSE(m->data(m->index(1, 0), Qt::BackgroundRole).isValid());
    // The exception row has a background colour of its own; the ordinary reply above leaves the
    // colour to the view.
    EXPECT_TRUE(m->data(m->index(3, 0), Qt::BackgroundRole).value<QColor>().isValid());

    // The filter bar: errors only, then a text.
    form->ErrorsOnlyBox->setChecked(true);
    EXPECT_EQ(m->rowCount(), 1);
    form->ErrorsOnlyBox->setChecked(false);
    // The capital X is deliberate: the rows say 0x1234, so the match has to ignore case. Of the
    // four rows just the request names that register; its reply shows the value alone.
    form->FilterEdit->setText("0X1234");
    EXPECT_EQ(m->rowCount(), 1);
    form->FilterEdit->clear();
    form->SlaveEdit->setValue(2);
    EXPECT_EQ(m->rowCount(), 0);
    // -1 stands for any slave and brings all four rows back, while 2 matched none because the
    // whole exchange was with slave 1.
    form->SlaveEdit->setValue(-1);
    EXPECT_EQ(m->rowCount(), 4);

    // Pause: what passes meanwhile is not kept.
    form->APause->setChecked(true);
    ASSERT_EQ(Master.ReadReg4x(1, 0x1234, v), 0);
    form->UpdateTimerTimer();
    EXPECT_EQ(m->rowCount(), 4);
    form->APause->setChecked(false);
    ASSERT_EQ(Master.WriteReg4x(1, 0x1234, 42), 0);
    form->UpdateTimerTimer();
    ASSERT_EQ(m->rowCount(), 6);
    EXPECT_EQ(m->CellText(4, TLineMonitorModel::ColMeaning), "write 42 to 0x1234");
    EXPECT_EQ(m->CellText(5, TLineMonitorModel::ColMeaning), "wrote 42 to 0x1234");

    // Copy the selected rows; save as CSV and as text.
    form->FrameGrid->selectRow(1);
    form->ACopy->trigger();
    const QString copied = QApplication::clipboard()->text();
    // The check starts at the direction because the time and the delta before it differ from run
    // to run. The columns are separated by tabs, and one selected row gives one line end.
    EXPECT_TRUE(copied.contains("\tRX\t1\t3\tvalues 777\t")) << copied.toStdString();
    EXPECT_EQ(copied.count('\n'), 1);
    TTempDir dir;
    form->SaveTo(QString::fromStdString(dir.File("frames.csv")));
    const std::string csv = FileText(dir.File("frames.csv"));
    EXPECT_EQ(csv.find("Time,Delta, ms"), std::string::npos) << "a comma in a caption is quoted";
    // Captions with a comma inside are put in quotes, or they would split into two columns; lines
    // end in CR LF.
    EXPECT_NE(csv.find("Time,\"Delta, ms\",Dir,Slave,Function,Meaning,\"Reply, ms\",Raw bytes\r\n"),
        std::string::npos)
        << csv;
    // The two commas in a row are the empty reply time: a request has none. 42 appears as 00 2A in
    // the raw bytes.
    EXPECT_NE(csv.find(",TX,1,6,write 42 to 0x1234,,01 06 12 34 00 2A"), std::string::npos) << csv;
    // The extension chooses the format: .csv gave commas and quotes, .txt gives columns separated
    // by tabs.
    form->SaveTo(QString::fromStdString(dir.File("frames.txt")));
    EXPECT_NE(FileText(dir.File("frames.txt")).find("\tRX\t1\t3\texception 2 ILLEGAL DATA ADDRESS\t"),
        std::string::npos);

    // A save that cannot be made says so.
    EXPECT_THROW(form->SaveTo(QString::fromStdString(dir.File("no-such-folder/frames.csv"))), std::exception);

    form->AClear->trigger();
    EXPECT_EQ(m->rowCount(), 0);
    // Gone, the window leaves the master without a tap: its frames go nowhere.
    form.reset();
    // The master still sends and receives here. Had the window left its tap set, these frames
    // would be handed to an object that no longer exists.
    ASSERT_EQ(Master.ReadReg4x(1, 0x1234, v), 0);
}

class LineMonitorFromMain : public TTestDatabase
{
};

// Tools > Line monitor (Ctrl+M) opens one window on the program's master;
// closed, it leaves the master without a tap.
TEST_F(LineMonitorFromMain, OpensOnTheProgramsMasterAndDetachesWhenClosed)
{
    TFakeDrive drive(1);
    drive.Slave().DefineRegister(0x10, 5);
    TMainForm main(nullptr, drive.Factory());
    EXPECT_EQ(main.ALineMonitor->text(), "Line monitor");
    EXPECT_EQ(main.ALineMonitor->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    EXPECT_TRUE(main.ToolsMenu->actions().contains(main.ALineMonitor));
    main.ALineMonitor->trigger();
    ASSERT_TRUE(main.LineMonitor);
    TLineMonitorForm* first = main.LineMonitor;
    // A second trigger must bring up the window already open; two windows would compete for the
    // master's single tap.
    main.ALineMonitor->trigger();
    EXPECT_EQ(main.LineMonitor.data(), first);
    EXPECT_TRUE(first->isVisible());

    main.Modbus->SetComParam("COM7,115200,N,1");
    uint16_t v = 0;
    ASSERT_EQ(main.Modbus->ReadReg4x(1, 0x10, v), 0);
    first->UpdateTimerTimer();
    ASSERT_EQ(first->Model()->rowCount(), 2);
    EXPECT_EQ(first->Model()->CellText(1, TLineMonitorModel::ColMeaning), "values 5");

    // With a device window open on slave 1, its type names the registers.
    main.OpenDeviceForm("TT1", "1");
    // Verdict is left at its default, which the model words as a request. The record is appended
    // directly, as the names depend on the slave and register in the bytes and not on the line.
    TFrameRecord request;
    request.Bytes = WithCrc({ 1, 3, 0, 0x10, 0, 2 });
    first->Model()->Append({ request });
    EXPECT_EQ(first->Model()->CellText(first->Model()->rowCount() - 1, TLineMonitorModel::ColMeaning),
        "read 2 registers from 0x0010 (P_A, P_B)");
    // Slave 2 has no device window, so the same registers stay without names.
    request.Bytes = WithCrc({ 2, 3, 0, 0x10, 0, 2 });
    first->Model()->Append({ request });
    EXPECT_EQ(first->Model()->CellText(first->Model()->rowCount() - 1, TLineMonitorModel::ColMeaning),
        "read 2 registers from 0x0010");

    first->close();
    // Closing the window puts off its deletion, and no event loop runs here to carry it out. The
    // deferred deletes are therefore sent by hand, after which the main window's pointer reads
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(main.LineMonitor);
    ASSERT_EQ(main.Modbus->ReadReg4x(1, 0x10, v), 0);
}

#ifdef KT_LANG_BUILD_DIR

// A frame of each form the decoder words, as the window gets it, and what
// the window says of it in Russian.
struct TMeaningCase {
    TFrameVerdict Verdict;
    std::vector<uint8_t> Bytes; // as sent, CRC included
    const char* Russian;
    // A frame with an MBAP header carries no CRC, so such cases give their bytes as they are. The
    // field comes last with a default, so that serial cases can leave it out.
    bool Mbap = false;
};

std::vector<TMeaningCase> MeaningCases()
{
    using V = TFrameVerdict;
    // The counts are chosen for the Russian plurals: 1 and 21 take one form, 2 another, 5, 10 and
    // 25 a third, and requests and replies use different cases. Others are edge forms: a reply
    // that announces 4 data bytes but holds 2 falls back to the function number and raw bytes; a
    // line feed in an identification text is shown as "?"; an object said to be 9 bytes long with
    // 1 present is reported as cut short.
    return {
        { V::Request, WithCrc({ 1, 3, 0x10, 0, 0, 2 }), "чтение 2 регистров с 0x1000" },
        { V::Request, WithCrc({ 1, 3, 0x10, 0, 0, 1 }), "чтение 1 регистра с 0x1000" },
        { V::Request, WithCrc({ 1, 1, 0, 0x13, 0, 21 }), "чтение 21 катушки с 0x0013" },
        { V::Request, WithCrc({ 1, 2, 0, 0x13, 0, 5 }), "чтение 5 дискретных входов с 0x0013" },
        { V::Request, WithCrc({ 1, 4, 0, 1, 0, 1 }), "чтение 1 входного регистра с 0x0001" },
        { V::Reply, WithCrc({ 1, 3, 4, 0, 42, 0, 43 }), "значения 42 43" },
        { V::Reply, WithCrc({ 1, 3, 0 }), "значения" },
        { V::Reply, WithCrc({ 7, 2, 2, 0xCD, 0x01 }), "байты состояния CD 01" },
        { V::Request, WithCrc({ 1, 6, 0x20, 0x01, 0, 42 }), "запись 42 в 0x2001" },
        { V::Reply, WithCrc({ 1, 6, 0x20, 0x01, 0, 42 }), "записано 42 в 0x2001" },
        { V::Request, WithCrc({ 1, 5, 0, 0xAC, 0xFF, 0 }), "включение катушки 0x00AC" },
        { V::Request, WithCrc({ 1, 5, 0, 0xAC, 0, 0 }), "выключение катушки 0x00AC" },
        { V::Request, WithCrc({ 1, 5, 0, 0xAC, 0x12, 0x34 }), "запись 0x1234 в катушку 0x00AC" },
        { V::Reply, WithCrc({ 1, 5, 0, 0xAC, 0xFF, 0 }), "катушка 0x00AC включена" },
        { V::Reply, WithCrc({ 1, 5, 0, 0xAC, 0, 0 }), "катушка 0x00AC выключена" },
        { V::Reply, WithCrc({ 1, 5, 0, 0xAC, 0x12, 0x34 }), "в катушку 0x00AC записано 0x1234" },
        { V::Request, WithCrc({ 1, 16, 0, 1, 0, 2, 4, 0, 10, 1, 2 }), "запись 2 регистров с 0x0001: 10 258" },
        { V::Request, WithCrc({ 1, 16, 0, 1, 0, 1, 0 }), "запись 1 регистра с 0x0001:" },
        { V::Reply, WithCrc({ 1, 16, 0, 1, 0, 2 }), "записано 2 регистра с 0x0001" },
        { V::Reply, WithCrc({ 1, 16, 0, 1, 0, 21 }), "записан 21 регистр с 0x0001" },
        { V::Reply, WithCrc({ 1, 16, 0, 1, 0, 25 }), "записано 25 регистров с 0x0001" },
        { V::Request, WithCrc({ 1, 15, 0, 0x13, 0, 10, 2, 0xCD, 0x01 }),
            "запись 10 катушек с 0x0013: байты состояния CD 01" },
        { V::Reply, WithCrc({ 1, 15, 0, 0x13, 0, 1 }), "записана 1 катушка с 0x0013" },
        { V::Exception, WithCrc({ 1, 0x83, 2 }), "исключение 2 НЕДОПУСТИМЫЙ АДРЕС ДАННЫХ" },
        { V::Exception, WithCrc({ 1, 0x86, 6 }), "исключение 6 ВЕДОМОЕ УСТРОЙСТВО ЗАНЯТО" },
        { V::Exception, WithCrc({ 1, 0x86, 12 }), "исключение 12" },
        { V::Exception, WithCrc({ 1, 0x83 }), "исключение без кода" },
        { V::Request, WithCrc({ 9, 0x41, 0xAB, 0x00 }), "функция 65: AB 00" },
        { V::Request, WithCrc({ 1, 8 }), "функция 8" },
        { V::Reply, WithCrc({ 1, 3, 4, 0, 42 }), "функция 3: 04 00 2A" },
        { V::Request, WithCrc({ 1, 43, 0x0E, 1, 0 }), "чтение идентификации устройства (код 1, объект 0)" },
        { V::Reply, WithCrc({ 1, 43, 0x0E, 1, 1, 0, 0, 2, 0, 2, 'K', 'V', 1, 3, 'T', '\n', '2' }),
            "идентификация устройства: KV; T?2" },
        { V::Reply, WithCrc({ 1, 43, 0x0E, 1, 1, 0, 0, 2, 0, 2, 'K', 'V', 1, 9, 'T' }),
            "идентификация устройства: KV (объекты обрезаны)" },
        { V::Reply, WithCrc({ 1, 43, 0x0E, 1, 1, 0, 0, 0 }), "идентификация устройства" },
        { V::Discarded, TBytes { 1, 3, 2, 0, 42, 0x38, 0x5C }, "отброшен: искажён: неверная CRC" },
        { V::Malformed, TBytes { 1, 3 }, "неверный кадр: искажён: слишком короткий" },
        { V::Discarded, TBytes { 0, 1, 0, 0, 0, 9, 1, 3, 0x10, 0, 0, 2 },
            "отброшен: искажён: неверный заголовок MBAP", true },
        { V::Request, TBytes { 0, 1, 0, 0, 0, 6, 1, 3, 0x10, 0, 0, 2 }, "чтение 2 регистров с 0x1000", true },
    };
}

// What the window says of a case in English, built from the decoder's own
// words: the two cannot drift apart.
std::string EnglishMeaning(const TMeaningCase& c)
{
    // Exceptions and damaged frames are decoded as replies; just the Request verdict selects the
    // request form, which matters because the same bytes read differently in each direction.
    const TDecodedFrame f = DecodeFrame(c.Bytes,
        c.Verdict == TFrameVerdict::Request ? TFrameDirection::Request : TFrameDirection::Reply,
        c.Mbap ? TFrameFraming::Mbap : TFrameFraming::Rtu);
    // The prefix comes from the record's verdict, which the decoder is not given, so it is added
    // here for the two rejected kinds; the others are shown in the decoder's words as they are.
    switch (c.Verdict) {
    case TFrameVerdict::Discarded:
        return "discarded: " + f.Meaning;
    case TFrameVerdict::Malformed:
        return "malformed: " + f.Meaning;
    default:
        return f.Meaning;
    }
}

class LineMonitorLanguage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallRussianCatalogue();
        SwitchLanguage("en");
    }
    // The language is shared by the whole program, so it is put back even when a test stopped
    // early at a failed ASSERT.
    void TearDown() override { SwitchLanguage("en"); }
    static std::vector<TFrameRecord> Records(const std::vector<TMeaningCase>& cases)
    {
        std::vector<TFrameRecord> records;
        for (const TMeaningCase& c : cases) {
            TFrameRecord r;
            r.Verdict = c.Verdict;
            r.Bytes = c.Bytes;
            // The transport tells the model which framing to decode: MBAP for Modbus TCP, CRC for
            // serial. The Russian text of a case is not carried over.
            r.Transport = c.Mbap ? TTransportKind::ModbusTcp : TTransportKind::Serial;
            records.push_back(r);
        }
        return records;
    }
    TAppFolderScope FFolder;
};

TEST_F(LineMonitorLanguage, EveryFormOfMeaningIsSaidInTheWindowsLanguage)
{
    const std::vector<TMeaningCase> cases = MeaningCases();
    TLineMonitorModel model;
    // Appended once, while English is shown. The same rows are then read in Russian and again in
    // English, so the wording has to be made for the current language and not fixed when a frame
    // arrives.
    model.Append(Records(cases));
    ASSERT_EQ(model.rowCount(), static_cast<int>(cases.size()));
    ASSERT_TRUE(SwitchLanguage("ru"));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(model.CellText(static_cast<int>(i), TLineMonitorModel::ColMeaning).toStdString(),
            cases[i].Russian)
            << "case " << i;
    SwitchLanguage("en");
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(model.CellText(static_cast<int>(i), TLineMonitorModel::ColMeaning).toStdString(),
            EnglishMeaning(cases[i]))
            << "case " << i;
}

// Every exception code the decoder names, and one beyond them.
TEST_F(LineMonitorLanguage, ExceptionNamesInEnglishAreTheDecodersAndAllHaveRussian)
{
    QStringList russian;
    // Codes 1 to 8 have names; 0 and 9 lie just outside on either side and must be worded as the
    // decoder does it too.
    for (uint8_t code = 0; code <= 9; ++code) {
        const TDecodedFrame f = DecodeFrame(WithCrc({ 1, 0x83, code }), TFrameDirection::Reply);
        EXPECT_EQ(TLineMonitorModel::FrameMeaning(f).toStdString(), f.Meaning);
    }
    ASSERT_TRUE(SwitchLanguage("ru"));
    for (int code = 1; code <= 8; ++code)
        russian << TLineMonitorModel::ExceptionName(code);
    EXPECT_EQ(russian,
        QStringList({ "НЕДОПУСТИМАЯ ФУНКЦИЯ", "НЕДОПУСТИМЫЙ АДРЕС ДАННЫХ", "НЕДОПУСТИМОЕ ЗНАЧЕНИЕ ДАННЫХ",
            "ОТКАЗ ВЕДОМОГО УСТРОЙСТВА", "ПОДТВЕРЖДЕНИЕ", "ВЕДОМОЕ УСТРОЙСТВО ЗАНЯТО",
            "ОТРИЦАТЕЛЬНОЕ ПОДТВЕРЖДЕНИЕ", "ОШИБКА ЧЁТНОСТИ ПАМЯТИ" }));
    // A code without a name gives an empty string, not a made-up one; the meaning then shows the
    // bare number, as with code 12 in the cases above.
    EXPECT_TRUE(TLineMonitorModel::ExceptionName(9).isEmpty());
}

// The text filter, copies and saves work on what the rows say in the
// language shown: a switch applies the filter again.
TEST_F(LineMonitorLanguage, FilterCopyAndSaveUseTheShownLanguage)
{
    // No function to set a tap is given, so the window is attached to no master and the rows are
    // put into its model directly.
    TLineMonitorForm form(nullptr, nullptr);
    TLineMonitorModel* m = form.Model();
    m->Append(Records({ { TFrameVerdict::Request, WithCrc({ 1, 3, 0x10, 0, 0, 1 }), "" },
        { TFrameVerdict::Reply, WithCrc({ 1, 3, 2, 0, 42 }), "" } }));
    form.FilterEdit->setText("values");
    ASSERT_EQ(m->rowCount(), 1);
    ASSERT_TRUE(SwitchLanguage("ru"));
    EXPECT_EQ(m->rowCount(), 0) << "the filter still matches the English words";
    // Upper case on purpose: the row says it in lower case, so ignoring case has to work for
    // Cyrillic as well as for Latin letters.
    form.FilterEdit->setText(QStringLiteral("ЗНАЧЕНИЯ"));
    ASSERT_EQ(m->rowCount(), 1);

    // Row 0 is the reply here, because the filter hides the request above it; rows count what is
    // shown.
    form.FrameGrid->selectRow(0);
    form.ACopy->trigger();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QStringLiteral("\tRX\t1\t3\tзначения 42\t"))) << copied.toStdString();
    TTempDir dir;
    // Cleared before saving so that both rows are shown again and the file can be checked for the
    // request as well as the reply.
    form.FilterEdit->clear();
    form.SaveTo(QString::fromStdString(dir.File("frames.csv")));
    const std::string csv = FileText(dir.File("frames.csv"));
    EXPECT_NE(csv.find(",Содержание,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",TX,1,3,чтение 1 регистра с 0x1000,,01 03 10 00 00 01"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",RX,1,3,значения 42,"), std::string::npos) << csv;

    SwitchLanguage("en");
    form.FilterEdit->setText("values");
    EXPECT_EQ(m->rowCount(), 1);
}

// Opened in English, switched to Russian: the longer exception names still
// show whole.
TEST_F(LineMonitorLanguage, ExceptionRepliesShowWholeAfterASwitch)
{
    TLineMonitorForm form(nullptr, nullptr);
    form.resize(1000, 520);
    std::vector<TMeaningCase> cases;
    for (uint8_t code = 1; code <= 8; ++code)
        cases.push_back({ TFrameVerdict::Exception, WithCrc({ 1, 0x83, code }), "" });
    // The rows are there before the switch, so the column has to be widened for text that changes
    // in place, not for newly added rows.
    form.Model()->Append(Records(cases));
    ASSERT_TRUE(SwitchLanguage("ru"));
    QStyleOptionViewItem opt;
    opt.initFrom(form.FrameGrid->viewport());
    // The size hint depends on the font, so the option gets the grid's own; with another font the
    // widths compared would not be those on the screen.
    opt.font = form.FrameGrid->font();
    const int given = form.FrameGrid->columnWidth(TLineMonitorModel::ColMeaning);
    for (int row = 0; row < form.Model()->rowCount(); ++row) {
        const QModelIndex index = form.Model()->index(row, TLineMonitorModel::ColMeaning);
        // The width the delegate wants for the cell may not exceed the column's, or the end of the
        // exception name would be cut off.
        EXPECT_LE(form.FrameGrid->itemDelegateForIndex(index)->sizeHint(opt, index).width(), given)
            << index.data().toString().toStdString();
    }
}

#endif

} // namespace
