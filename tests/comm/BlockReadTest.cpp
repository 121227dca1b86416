// Reading neighbouring registers in one request: the master's block read on
// the wire, the grouping, the fallback that never loses a value, and the
// refresh thread reading blocks exactly as single reads would store them.
#include "comm/BlockRead.h"
#include "app/Settings.h"
#include "comm/DeviceContext.h"
#include "comm/KtModbus.h"
#include "comm/UpdateGridThread.h"
#include "model/DataFiles.h"
#include "model/KtParam.h"
#include "model/ParamParser.h"

#include "FakeDrive.h"
#include "QuickModbus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

// Parameters at the given registers (names P<reg>), write-only where negative.
std::vector<std::unique_ptr<TKtParam>> ParamsAt(const std::vector<int>& regs)
{
    std::vector<std::unique_ptr<TKtParam>> out;
    for (int r : regs) {
        auto p = std::make_unique<TKtParam>();
        p->Name = "P" + std::to_string(std::abs(r));
        p->Addr = std::to_string(std::abs(r));
        if (r < 0)
            p->Change = "WO";
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<TKtParam*> Raw(const std::vector<std::unique_ptr<TKtParam>>& params)
{
    std::vector<TKtParam*> out;
    for (const auto& p : params)
        out.push_back(p.get());
    return out;
}

std::string Describe(const std::vector<TReadBlock>& blocks)
{
    std::string s;
    for (const TReadBlock& b : blocks)
        s += (s.empty() ? "" : " ") + std::to_string(b.First) + "+" + std::to_string(b.Count) + ":"
            + std::to_string(b.Params.size());
    return s;
}

class BlockReadTest : public ::testing::Test
{
protected:
    BlockReadTest()
        : Drive(1)
        , Master(Drive.Factory())
    {
        Master.SetComParam("COM1,115200,N,1");
        for (uint16_t r = 100; r < 110; ++r)
            Drive.Slave().DefineRegister(r, static_cast<uint16_t>(1000 + r));
        Drive.Line().ClearSent();
    }
    TFakeDrive Drive;
    TQuickModbus Master;
};

} // namespace

TEST(GroupReadBlocks, NeighboursGapsCapsAndOrder)
{
    struct {
        std::vector<int> regs;
        bool blocks;
        const char* expected;
    } cases[] = {
        { { 102, 100, 101 }, true, "100+3:3" }, { { 100, 105 }, true, "100+6:2" }, // a gap of four is bridged
        { { 100, 106 }, true, "100+1:1 106+1:1" }, // five is not
        { { 100, -101, 102 }, true, "100+3:2" }, // write-only: never read
        { { 100, 100 }, true, "100+1:2" }, // one register, two parameters
        { { 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96,
              100, 104, 108, 112, 116, 120, 124, 128 },
            true, "0+125:32 128+1:1" }, // at most 125 registers
        { { 102, 100, -101 }, false, "102+1:1 100+1:1" }, // off: the list's order, singly
    };
    for (const auto& c : cases) {
        const auto params = ParamsAt(c.regs);
        EXPECT_EQ(Describe(GroupReadBlocks(Raw(params), c.blocks)), c.expected);
    }
    // A parameter whose address is no register is left out, not thrown over.
    auto params = ParamsAt({ 100, 101 });
    params[1]->Addr = "zz";
    EXPECT_EQ(Describe(GroupReadBlocks(Raw(params), true)), "100+1:1");
}

TEST_F(BlockReadTest, ABlockIsOneRequestAndItsReplyIsChecked)
{
    std::vector<uint16_t> values;
    ASSERT_EQ(Master.ReadRegs4x(1, 100, 3, values), 0);
    EXPECT_EQ(values, (std::vector<uint16_t> { 1100, 1101, 1102 }));
    ASSERT_EQ(Drive.Line().Sent().size(), 1u);
    EXPECT_EQ(HexBytes(Drive.Line().Sent()[0]).substr(0, 17), "01 03 00 64 00 03");
    EXPECT_EQ(Master.RequestCount(), 1);
    // A reply with a byte count that does not match the request is garbled.
    Drive.Line().SetResponder([](const TBytes&) {
        return std::vector<TReplyChunk> { { 0, WithCrc({ 1, 3, 4, 0, 1, 0, 2 }) } };
    });
    values.clear();
    EXPECT_EQ(Master.ReadRegs4x(1, 100, 3, values), mbCrcError);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(Master.ReadRegs4x(1, 100, 0, values), mbTimeout);
    EXPECT_EQ(Master.ReadRegs4x(1, 100, 126, values), mbTimeout);
}

TEST_F(BlockReadTest, AHoleFallsBackToSingleReadsAndOnlyThatBlock)
{
    Drive.Slave().Clear();
    for (uint16_t r : { 100, 101, 103, 200, 201 })
        Drive.Slave().DefineRegister(r, static_cast<uint16_t>(r + 1));
    const auto params = ParamsAt({ 100, 101, 102, 103, 200, 201 });
    const std::vector<TReadBlock> blocks = GroupReadBlocks(Raw(params), true);
    ASSERT_EQ(Describe(blocks), "100+4:4 200+2:2");
    TBlockReader reader;
    for (int round = 0; round < 2; ++round)
        for (const TReadBlock& b : blocks)
            reader.Read(Master, 1, b);
    // Round one: the block with the hole (exception 2), then its four single
    // reads, then the good block; round two: four singles and the block.
    std::vector<std::string> requests;
    for (const auto& f : Drive.Line().Sent())
        requests.push_back(HexBytes(f).substr(6, 11));
    const std::vector<std::string> expected { "00 64 00 04", "00 64 00 01", "00 65 00 01", "00 66 00 01",
        "00 67 00 01", "00 C8 00 02", "00 64 00 01", "00 65 00 01", "00 66 00 01", "00 67 00 01",
        "00 C8 00 02" };
    EXPECT_EQ(requests, expected);
    EXPECT_EQ(params[0]->Value.Load(), 101);
    EXPECT_EQ(params[3]->Value.Load(), 104);
    EXPECT_FALSE(params[2]->IsCurrent());
    EXPECT_EQ(params[2]->ErrorCode.Load(), 2);
    EXPECT_EQ(params[5]->Value.Load(), 202);
}

TEST_F(BlockReadTest, ADriveThatReadsOneRegisterPerRequestIsPolledSingly)
{
    Drive.Slave().Faults().SingleReadsOnly = true;
    const auto params = ParamsAt({ 100, 101, 102 });
    const auto blocks = GroupReadBlocks(Raw(params), true);
    TBlockReader reader;
    reader.Read(Master, 1, blocks[0]);
    const size_t first = Drive.Line().SentCount();
    reader.Read(Master, 1, blocks[0]);
    EXPECT_EQ(first, 4u); // the refused block and three singles
    EXPECT_EQ(Drive.Line().SentCount() - first, 3u); // never tried again
    for (const auto& p : params)
        EXPECT_TRUE(p->IsCurrent()) << p->Name;
}

// Every kind of coding shows the same text from a block as from single reads.
TEST_F(BlockReadTest, BlockValuesEqualSingleReadValuesForEveryCoding)
{
    const char* description = "GROUP=G\n"
                              "PARAM=SIGNED\nADDR=100\nSIGNED\n"
                              "PARAM=LIST\nADDR=101\nMODE=SLIST\nLIST=L\nSUBITEM=0:Off\nSUBITEM=1:On\n"
                              "PARAM=SCALED\nADDR=102\nMODE=FLOAT\nDECIMAL=2\nA=0.01\n"
                              "PARAM=BITS\nADDR=103\nMODE=BIT\nMASK=0x0001:Ready\nMASK=0x0002:Run\n"
                              "PARAM=COEF\nADDR=104\nA=[SCALED]\nMODE=INT\n";
    Drive.Slave().SetRegister(100, 0xFFF6);
    Drive.Slave().SetRegister(101, 1);
    Drive.Slave().SetRegister(102, 1234);
    Drive.Slave().SetRegister(103, 3);
    Drive.Slave().SetRegister(104, 7);
    std::string texts[2];
    for (int blocks = 0; blocks < 2; ++blocks) {
        auto device = std::make_unique<TKtDevice>();
        TKtMemoryStream stream(description);
        TParamParser parser("T", stream, *device);
        parser.Parse();
        ASSERT_EQ(parser.ErrorText(), "");
        TDeviceContext context;
        context.Modbus = &Master;
        context.Address = 1;
        context.Device = device.get();
        std::vector<TKtParam*> params;
        for (const auto& p : *device->Groups[0])
            params.push_back(p.get());
        TBlockReader reader;
        for (const TReadBlock& b : GroupReadBlocks(params, blocks == 1))
            reader.Read(Master, 1, b);
        for (TKtParam* p : params)
            texts[blocks] += p->Name + "=" + ValueText(&context, *p, p->Value, true) + ";";
    }
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_NE(texts[1].find("SIGNED=-10;"), std::string::npos) << texts[1];
}

// With the setting off the refresh thread sends exactly the single reads;
// on, one request a round, and the values are stored as single reads store
// them, with one read time for the whole block.
TEST_F(BlockReadTest, TheRefreshThreadReadsBlocksOnlyWhenTheSettingSaysSo)
{
    TKtDevice device;
    TKtGroup* g = device.Groups.Add();
    std::vector<TKtParam*> params;
    for (int r = 100; r < 104; ++r) {
        TKtParam* p = g->Add();
        p->Name = "P" + std::to_string(r);
        p->Addr = std::to_string(r);
        params.push_back(p);
    }
    TDeviceContext context;
    context.Modbus = &Master;
    context.Address = 1;
    context.Device = &device;
    for (const bool blocks : { false, true }) {
        BlockReads = blocks;
        Drive.Line().ClearSent();
        TUpdateList list;
        list.Assign(params);
        std::atomic<bool> enabled { true };
        TUpdateGridThread thread(context, list, enabled);
        thread.Start();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (thread.Reads() < 8 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        thread.Terminate();
        thread.WaitFor();
        const auto sent = Drive.Line().Sent();
        ASSERT_GE(sent.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            const int reg = sent[i][2] << 8 | sent[i][3];
            const int count = sent[i][4] << 8 | sent[i][5];
            EXPECT_EQ(reg, blocks ? 100 : 100 + static_cast<int>(i % 4)) << i;
            EXPECT_EQ(count, blocks ? 4 : 1) << i;
        }
        for (TKtParam* p : params)
            EXPECT_EQ(p->Value.Load(), 1000 + p->RegAddr());
        if (blocks) {
            EXPECT_EQ(params[0]->LastReadTick.Load(), params[3]->LastReadTick.Load());
        }
    }
    BlockReads = true;
}
