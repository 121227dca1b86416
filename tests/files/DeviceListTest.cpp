// Device list files: written anew every time, read with the address rule.
#include "files/DevRec.h"

#include "app/KtFiles.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

void AddEntry(TDevRecList& list, const std::string& type, const std::string& title, const std::string& param)
{
    auto rec = std::make_unique<TDevRec>();
    rec->DeviceType = type;
    rec->Title = title;
    rec->Param = param;
    list.Add(std::move(rec));
}

TEST(DeviceListFile, SavingWritesTheListFromScratch)
{
    TTempDir dir;
    // An older, longer list with a comment before its first section and a
    // key the program never writes.
    dir.Write("p.dvl",
        "; hand note\r\n[1]\r\nTYPE=OLD\r\nTITLE=Old\r\nPARAM=9\r\nEXTRA=x\r\n"
        "[2]\r\nTYPE=OLD\r\nTITLE=Old2\r\nPARAM=10\r\n");
    TDevRecList list;
    AddEntry(list, "KVF", "Fan", "7");
    WriteDeviceList(list, dir.File("p.dvl"));
    EXPECT_EQ(dir.Read("p.dvl"), "[1]\r\nTYPE=KVF\r\nTITLE=Fan\r\nPARAM=7\r\n");

    // An empty project over a file leaves an empty file, not the old list.
    WriteDeviceList(TDevRecList(), dir.File("p.dvl"));
    EXPECT_EQ(dir.Read("p.dvl"), "");
    TDevRecList back;
    EXPECT_TRUE(ReadDeviceList(back, dir.File("p.dvl")).empty());
    EXPECT_EQ(back.Count(), 0);
}

TEST(DeviceListFile, AddressesOutsideOneTo255AreLeftOutWithAMessage)
{
    TTempDir dir;
    dir.Write("p.dvl",
        "[1]\r\nTYPE=A\r\nTITLE=One\r\nPARAM=1\r\n"
        "[2]\r\nTYPE=A\r\nTITLE=Broadcast\r\nPARAM=256\r\n"
        "[3]\r\nTYPE=A\r\nTITLE=Zero\r\nPARAM=0\r\n"
        "[4]\r\nTYPE=A\r\nTITLE=Minus\r\nPARAM=-3\r\n"
        "[5]\r\nTYPE=A\r\nTITLE=Word\r\nPARAM=abc\r\n"
        "[6]\r\nTYPE=A\r\nTITLE=Last\r\nPARAM=255\r\n"
        "[8]\r\nTYPE=A\r\nTITLE=After a gap\r\nPARAM=5\r\n");
    TDevRecList list;
    const std::vector<std::string> refused = ReadDeviceList(list, dir.File("p.dvl"));
    // Text that is no number stays: opening it fails with a conversion error.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0]->Title, "One");
    EXPECT_EQ(list[1]->Title, "Word");
    EXPECT_EQ(list[2]->Title, "Last");
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0], "[2] Broadcast: \"256\" is not a drive address (1..255)");
    EXPECT_EQ(refused[2], "[4] Minus: \"-3\" is not a drive address (1..255)");
}

TEST(DeviceListFile, DeviceAddressOf)
{
    const struct {
        const char* param;
        int address;
    } cases[] = { { "1", 1 }, { "255", 255 }, { " 17 ", 17 }, { "0x10", 16 }, { "0", -1 }, { "256", -1 },
        { "-1", -1 }, { "", -1 }, { "1.5", -1 } };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceAddressOf(c.param), c.address) << c.param;
}

} // namespace
