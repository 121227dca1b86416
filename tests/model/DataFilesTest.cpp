/*
 * Checks how description files are read line by line, how they are packed and unpacked, and how a
 * file stream opens either form. The packed form is a four-byte signature followed by scrambled
 * blocks, each a length and a zlib stream. Small helpers build that form without calling PackData:
 * one compresses, one puts the length in front, one scrambles and adds the signature. Their output
 * goes to UnpackData, and the same scramble helper takes the output of PackData apart again. The
 * last tests do the same through real files in a temporary folder.
 */
#include "support/TempDir.h"

#include "app/KtStrUtils.h"
#include "model/DataFiles.h"
#include "model/DataStream.h"

#include <gtest/gtest.h>

#include <random>
#include <zlib.h>

namespace
{

// ---- line reader --------------------------------------------------------------

std::vector<std::string> ReadAllLines(const std::string& path)
{
    // Reads until Eof, so an empty file gives no lines at all, while a line feed at the very end
    // gives one more, empty line.
    TDataStream s(path);
    std::vector<std::string> lines;
    while (!s.Eof())
        lines.push_back(s.ReadLine());
    return lines;
}

TEST(DataStream, ReadLineSplitsAtLineFeedsAndDropsControlBytes)
{
    // Bytes below 0x20 are dropped wherever they stand: tab, carriage return and zero byte vanish,
    // while 0x7F and the bytes of UTF-8 letters stay. The literal with \x1f is split because the A
    // after it is a hex digit and would be read as part of the escape. The lines of 1023, 1024 and
    // 3000 bytes must come back in one piece.
    struct TCase {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        { "A\r\nB", { "A", "B" } },
        { "A\tB\n", { "AB", "" } },
        { "A\nB\n", { "A", "B", "" } },
        { "\n\n", { "", "", "" } },
        { "A\rB", { "AB" } }, // a lone carriage return does not end a line
        { std::string("\x01\x1f"
                      "A\x7f\xD0\x96\n",
              7),
            { "A\x7f\xD0\x96", "" } },
        { std::string("a\0b", 3), { "ab" } },
        { std::string(1024, 'x') + "Y", { std::string(1024, 'x') + "Y" } },
        { std::string(1023, 'x') + "\n", { std::string(1023, 'x'), "" } },
        { std::string(1023, 'x') + "\nZ", { std::string(1023, 'x'), "Z" } },
        { std::string(3000, 'q') + "\nend", { std::string(3000, 'q'), "end" } },
    };
    TTempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "f" + IntToStr(n++);
        dir.Write(name, c.bytes);
        EXPECT_EQ(ReadAllLines(dir.File(name)), c.lines) << "case " << n - 1;
    }
}

// A data folder under a user folder with Cyrillic letters opens (on Windows
// only through the wide API).
TEST(DataStream, APathWithCyrillicLettersOpens)
{
    TTempDir dir;
    dir.Write("Иван.param", "GROUP=G\r\nPARAM=Скорость\r\n");
    EXPECT_EQ(
        ReadAllLines(dir.File("Иван.param")), (std::vector<std::string> { "GROUP=G", "PARAM=Скорость", "" }));
}

// Reading past the end is allowed and gives empty lines; it neither throws nor changes Eof.
TEST(DataStream, EmptyFileIsAtEndAtOnce)
{
    TTempDir dir;
    dir.Write("empty", "");
    TDataStream s(dir.File("empty"));
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(s.ReadLine(), "");
    EXPECT_EQ(s.ReadLine(), "");
    EXPECT_TRUE(s.Eof());
}

TEST(DataStream, MissingFileFailsWithTheOpenError)
{
    TTempDir dir;
    try {
        TDataStream s(dir.File("nothing.list"));
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& e) {
        // Compares the start of the message alone, so text that follows the file name does not
        // matter.
        EXPECT_EQ(
            std::string(e.what()).rfind("Unable to open file \"" + dir.File("nothing.list") + "\"", 0), 0u)
            << e.what();
    }
}

// ---- memory stream ------------------------------------------------------------

TEST(MemoryStream, ReadsWritesAndSeeksWithinItsSize)
{
    // A write in the middle overwrites and does not insert: "EL" at 1 turns "hello" into "hELlo".
    // A seek to 100 stops at the size, 5, where a read gives 0 bytes; from 3 a request for 8 bytes
    // gets the 2 that are left.
    TKtMemoryStream m;
    m.Write("hello", 5);
    EXPECT_EQ(m.Size(), 5u);
    m.Seek(1);
    m.Write("EL", 2);
    EXPECT_EQ(m.Bytes(), "hELlo");
    m.Seek(100);
    EXPECT_EQ(m.Position(), 5u);
    char buf[8] = {};
    EXPECT_EQ(m.Read(buf, sizeof buf), 0u);
    m.Seek(3);
    EXPECT_EQ(m.Read(buf, sizeof buf), 2u);
    EXPECT_EQ(std::string(buf, 2), "lo");
}

// ---- packed form --------------------------------------------------------------

// The payload rule as the format defines it, written out independently: byte
// k after the signature is XORed with table A at (1 + k) mod 511 and table B
// at (1 + k) mod 338.
std::string ScrambleByTheBook(const std::string& payload)
{
    // XOR undoes itself, so this one function both scrambles and restores. The payload has to be
    // passed whole, from the first byte after the signature, because the table positions depend on
    // k: byte 0 uses index 1 of both tables, and byte 510 uses A[0] and B[173].
    std::string r = payload;
    for (size_t k = 0; k < r.size(); ++k)
        r[k] = static_cast<char>(
            static_cast<uint8_t>(r[k]) ^ ScrambleTableA[(1 + k) % 511] ^ ScrambleTableB[(1 + k) % 338]);
    return r;
}

// Lowest byte first: 5000 is 0x1388 and becomes 88 13 00 00. The cast to unsigned gives negative
// lengths a defined bit pattern, so -1 becomes four bytes of FF.
std::string Le32(int32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

// compressBound gives the largest size the result can need; compress then sets len to the real
// size, and the string is cut to it. The check is an EXPECT because an ASSERT cannot be used in a
// function that returns a value.
std::string Compressed(const std::string& plain)
{
    uLongf len = compressBound(static_cast<uLong>(plain.size()));
    std::string out(len, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(&out[0]), &len, reinterpret_cast<const Bytef*>(plain.data()),
                  static_cast<uLong>(plain.size())),
        Z_OK);
    out.resize(len);
    return out;
}

// The length in front is that of the compressed bytes, not of the plain text. The block is not
// scrambled yet, so several can be joined before PackedFile treats them as one payload.
std::string Block(const std::string& plain)
{
    const std::string z = Compressed(plain);
    return Le32(static_cast<int32_t>(z.size())) + z;
}

// The signature includes the zero byte, hence the explicit length 4, and it is not scrambled
// itself.
std::string PackedFile(const std::string& payload)
{
    return std::string("JAM\0", 4) + ScrambleByTheBook(payload);
}

const std::string SampleText = "DEVICE=Sample\r\nGROUP=Motor\r\nPARAM=Speed\r\nADDR=0x10\r\nTITLE=Speed\r\n";

TEST(PackedForm, FileBuiltByTheFormatRulesUnpacks)
{
    // Two blocks: the file is their concatenation, and the scramble indexes
    // run on across them.
    const std::string first(3000, 'a');
    // The first block holds 3000 plain bytes, fewer than the 4096 a block may inflate to: a reader
    // may not expect blocks before the last one to be full.
    const std::string file = PackedFile(Block(first) + Block(SampleText));
    EXPECT_TRUE(IsPackedData(file));
    EXPECT_EQ(UnpackData(file, "x"), first + SampleText);
}

TEST(PackedForm, PackDataRoundTripsAndKeepsBlocksWithinTheLimit)
{
    // A fixed seed gives the same noise in each run. Random bytes do not compress and even grow a
    // little in zlib, so this input tests that the stored length stays within 4096, which
    // repetitive text would not reach.
    std::mt19937 rng(7);
    std::string noise(50000, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng());
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "PARAM=P" + IntToStr(i) + "\r\nADDR=" + IntToStr(i) + "\r\n";
    for (const std::string& plain : { std::string(), SampleText, text, noise, noise + text }) {
        const std::string packed = PackData(plain);
        ASSERT_TRUE(IsPackedData(packed));
        EXPECT_EQ(UnpackData(packed, "x"), plain);
        // walk the blocks: every length within 1..4096
        const std::string payload = ScrambleByTheBook(packed.substr(4));
        // Follows the lengths from block to block. The bytes are joined from the highest down: 00
        // 00 13 88 gives 19, then 19 * 256 + 136 = 5000. The ASSERT keeps the loop from reading a
        // length past the end.
        size_t pos = 0;
        while (pos < payload.size()) {
            ASSERT_LE(pos + 4, payload.size());
            int32_t len = 0;
            for (int i = 3; i >= 0; --i)
                len = len * 256 + static_cast<uint8_t>(payload[pos + i]);
            EXPECT_GE(len, 1);
            EXPECT_LE(len, 4096);
            pos += 4 + static_cast<size_t>(len);
        }
        // The last block must end exactly where the payload does, with no bytes left over.
        EXPECT_EQ(pos, payload.size());
    }
}

TEST(PackedForm, DamagedFilesGiveAClearErrorNeverData)
{
    const std::string good = Block(SampleText);
    std::string badZlib = Block(SampleText);
    // Bytes 0 to 3 are the length and 4 to 5 the zlib header, so byte 6 is the first one of the
    // deflate data.
    badZlib[6] ^= 0x55; // inside the deflate data
    // 5000 equal bytes compress to a very short stream, so the stored length is valid and the
    // limit has to be noticed while inflating.
    const std::string bomb = Compressed(std::string(5000, '\0'));
    // The length written in front matches these 10 bytes, so the block itself is complete and just
    // the zlib stream in it ends too early.
    const std::string cut = Compressed(SampleText).substr(0, 10);
    // Offsets count from the start of the file, so the first block is at 4. For a later block the
    // offset depends on how well zlib packed the one before, so those messages are compared
    // without the number. The last case has no data behind its length of 5000 and still reports
    // the range: that is checked before truncation.
    struct TCase {
        const char* what;
        std::string payload;
        const char* message;
    } cases[] = {
        { "length beyond 4096", Le32(5000) + std::string(5000, 'z'),
            "block length 5000 outside 1..4096 at offset 4" },
        { "negative length", Le32(-1) + "abc", "block length -1 outside 1..4096 at offset 4" },
        { "zero length", Le32(0), "block length 0 outside 1..4096 at offset 4" },
        { "length past the end", Le32(100) + std::string(10, 'z'), "truncated block at offset 4" },
        { "partial length after a block", good + "\x01\x02", "truncated block length at offset " },
        { "damaged deflate data", badZlib, "damaged compressed block at offset 4" },
        { "not zlib at all", Le32(8) + "garbage!", "damaged compressed block at offset 4" },
        { "incomplete zlib stream", Le32(static_cast<int32_t>(cut.size())) + cut,
            "damaged compressed block at offset 4" },
        { "inflates beyond 4096", Le32(static_cast<int32_t>(bomb.size())) + bomb,
            "block inflating to more than 4096 bytes at offset 4" },
        { "second block damaged", good + Le32(5000), "block length 5000 outside 1..4096 at offset " },
    };
    for (const auto& c : cases) {
        try {
            UnpackData(PackedFile(c.payload), "dev.jam");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EPackedFileError& e) {
            const std::string msg = e.what();
            EXPECT_EQ(msg.rfind("Invalid packed file \"dev.jam\": ", 0), 0u) << msg;
            EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << ": " << msg;
        }
    }
}

// The format stores no total size, so a cut exactly between two blocks looks like a complete,
// shorter file. Any other cut must throw.
TEST(PackedForm, EveryTruncationIsAnErrorOrAWholeBlockPrefix)
{
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text += "LINE " + IntToStr(i * 7919) + "\r\n";
    const std::string packed = PackData(text);
    // every cut near a block boundary, and a spread of cuts elsewhere
    std::vector<size_t> cuts;
    const std::string payload = ScrambleByTheBook(packed.substr(4));
    // For each block, takes cuts at its start, within its four length bytes, right behind them and
    // one byte into the data, plus one just before the block. For the first block that last cut is
    // 3, inside the signature, and is skipped below.
    for (size_t pos = 0; pos < payload.size();) {
        int32_t len = 0;
        for (int i = 3; i >= 0; --i)
            len = len * 256 + static_cast<uint8_t>(payload[pos + i]);
        for (size_t d = 0; d < 6; ++d)
            cuts.push_back(4 + pos + d);
        cuts.push_back(4 + pos - 1);
        pos += 4 + static_cast<size_t>(len);
    }
    for (size_t len = 4; len < packed.size(); len += 13)
        cuts.push_back(len);
    int wholeBlocks = 0, errors = 0;
    for (size_t len : cuts) {
        // Below 4 bytes the signature is incomplete and the data no longer counts as packed; at
        // the full size nothing is cut off.
        if (len < 4 || len >= packed.size())
            continue;
        try {
            const std::string got = UnpackData(packed.substr(0, len), "t");
            // only a cut exactly between blocks can succeed
            EXPECT_EQ(text.compare(0, got.size(), got), 0) << len;
            EXPECT_EQ(got.size() % 4096, 0u) << len;
            ++wholeBlocks;
        } catch (const EPackedFileError&) {
            ++errors;
        }
    }
    EXPECT_GE(wholeBlocks, 2); // the bare signature and at least one block boundary
    EXPECT_GT(errors, 100);
}

// Either outcome is accepted, data or EPackedFileError; another exception would leave the test and
// fail it. Flips pass through the XOR to the same bit, so mask 0x80 on byte 7, the top byte of the
// first length, makes that length negative.
TEST(PackedForm, FlippedBytesNeverCrash)
{
    const std::string packed = PackData(SampleText + SampleText);
    // Starts behind the signature, as a change there would make the data plain and leave nothing
    // to unpack.
    for (size_t i = 4; i < packed.size(); ++i)
        for (uint8_t mask : { 0x01, 0x80, 0xFF }) {
            std::string damaged = packed;
            damaged[i] = static_cast<char>(damaged[i] ^ mask);
            try {
                UnpackData(damaged, "t");
            } catch (const EPackedFileError&) {
            }
        }
}

// ---- container ------------------------------------------------------------------

TEST(DataFileStream, OnlyTheSignatureDecidesWhetherAFileIsUnpacked)
{
    TTempDir dir;
    struct TCase {
        const char* name;
        // The extension has no say: a .jam file with plain text stays plain, and a packed .param
        // file is unpacked. All four bytes must match, the zero byte included, so "JAM" alone is
        // plain text, while the bare signature is a packed file with no blocks and empty content.
        std::string bytes;
        bool packed;
        std::string content;
    } cases[] = {
        { "plain.param", SampleText, false, SampleText },
        { "plain.jam", SampleText, false, SampleText },
        { "packed.param", PackData(SampleText), true, SampleText },
        { "packed.jam", PackData(SampleText), true, SampleText },
        { "short.jam", "JA", false, "JA" },
        { "three.jam", std::string("JAM", 3), false, "JAM" },
        { "signature.jam", std::string("JAM\0", 4), true, "" },
        { "differs0.jam", std::string("KAM\0rest", 8), false, std::string("KAM\0rest", 8) },
        { "differs1.jam", std::string("JBM\0rest", 8), false, std::string("JBM\0rest", 8) },
        { "differs2.jam", std::string("JAN\0rest", 8), false, std::string("JAN\0rest", 8) },
        { "differs3.jam", std::string("JAM\1rest", 8), false, std::string("JAM\1rest", 8) },
        { "empty.param", "", false, "" },
    };
    for (const auto& c : cases) {
        dir.Write(c.name, c.bytes);
        TDataFileStream s(dir.File(c.name));
        EXPECT_EQ(s.Packed(), c.packed) << c.name;
        EXPECT_EQ(s.Bytes(), c.content) << c.name;
        // After loading, the stream stands at the start, ready to be read from the first byte.
        EXPECT_EQ(s.Position(), 0u) << c.name;
    }
}

// The length 70000 is outside 1..4096, and the unpacking error reaches the caller of the
// constructor as it is. A missing file gives the open error instead, so the two can be told apart.
TEST(DataFileStream, DamagedOrMissingFilesThrow)
{
    TTempDir dir;
    dir.Write("bad.jam", PackedFile(Le32(70000)));
    EXPECT_THROW(TDataFileStream(dir.File("bad.jam")), EPackedFileError);
    EXPECT_THROW(TDataFileStream(dir.File("none.jam")), EFOpenError);
}

TEST(DataFileStream, PackAndUnpackDescriptionFiles)
{
    TTempDir dir;
    dir.Write("drive.param", SampleText);
    PackDescription(dir.File("drive.param"), dir.File("drive.jam"));
    EXPECT_TRUE(IsPackedData(dir.Read("drive.jam")));
    EXPECT_EQ(dir.Read("drive.jam").find("PARAM=Speed"), std::string::npos); // nothing readable left
    UnpackDescription(dir.File("drive.jam"), dir.File("back.param"));
    EXPECT_EQ(dir.Read("back.param"), SampleText);
    // packing a packed file packs its content, not its bytes
    PackDescription(dir.File("drive.jam"), dir.File("again.jam"));
    EXPECT_EQ(TDataFileStream(dir.File("again.jam")).Bytes(), SampleText);
    // A missing source throws the same open error as opening it directly.
    EXPECT_THROW(PackDescription(dir.File("none.param"), dir.File("x.jam")), EFOpenError);
}

} // namespace
