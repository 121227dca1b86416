// A recorder file written while the recording runs, and the CSV export
// written as it is made: what a cut-short recording or export leaves behind.
#include "ScopeTestUtil.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "scope/RecorderFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Loads the file and checks it holds exactly the samples of `osc`.
void ExpectFileHolds(const std::string& path, const TOscilloscope& osc, const std::string& when)
{
    TOscilloscope back;
    const TRecorderLoad r = LoadRecorderFile(path, back);
    ASSERT_TRUE(r.TagValid) << when;
    ASSERT_EQ(r.Error, "") << when;
    ASSERT_EQ(back.Channels.Count(), osc.Channels.Count()) << when;
    for (int c = 0; c < osc.Channels.Count(); ++c) {
        const TOscChannel& a = *osc.Channels[c];
        const TOscChannel& b = *back.Channels[c];
        EXPECT_EQ(b.Address, a.Address) << when;
        EXPECT_EQ(b.Color, a.Color) << when;
        EXPECT_EQ(b.Signed, a.Signed) << when;
        ASSERT_EQ(b.Count(), a.Count()) << when << " channel " << c;
        for (int i = 0; i < a.Count(); ++i) {
            ASSERT_EQ(b.Items(i).Time, a.Items(i).Time) << when;
            ASSERT_EQ(b.Items(i).Value, a.Items(i).Value) << when;
        }
    }
}

size_t FilesIn(const std::string& folder)
{
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

} // namespace

TEST(RecorderFileWriter, TheFileIsACompleteRecordingAfterEveryFlush)
{
    TTempDir dir;
    const std::string path = dir.File("live.ktr");
    TOscilloscope osc;
    for (int c = 0; c < 3; ++c) {
        TOscChannel* ch = osc.Channels.AddChannel();
        ch->Address = 4096 + c;
        ch->Signed = c == 1;
    }
    TRecorderFileWriter writer(path, osc);
    ExpectFileHolds(path, osc, "at the start");
    std::mt19937 rng(3);
    int64_t t = 0;
    // Uneven rounds: channel 0 outgrows its room several times, channel 2
    // gets nothing for a while, times pass 2^31 ms.
    for (int round = 0; round < 40; ++round) {
        for (int c = 0; c < 3; ++c) {
            const int n = c == 0 ? 50 * round : (c == 2 && round < 10 ? 0 : 7);
            for (int i = 0; i < n; ++i)
                osc.Channels[c]->AddSample(
                    c == 1 ? -static_cast<int32_t>(rng() % 32768) : rng() % 65536, t++);
        }
        if (round == 20)
            t += 3000000000LL;
        writer.Flush();
        ExpectFileHolds(path, osc, "after flush " + IntToStr(round));
        if (HasFailure())
            return;
    }
    // Rewrites of the whole file double the room: few of them.
    EXPECT_GE(writer.Layouts(), 2);
    EXPECT_LE(writer.Layouts(), 12);
    osc.ScaleX = 1234;
    writer.Finish();
    EXPECT_EQ(dir.Read("live.ktr"), RecorderText(osc));
    // Only the file itself: no temporary file stays beside it.
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

TEST(RecorderFileWriter, APathThatCannotBeWrittenFailsAtTheStart)
{
    TTempDir dir;
    TOscilloscope osc;
    osc.Channels.AddChannel()->Address = 1;
    EXPECT_THROW(TRecorderFileWriter(dir.File("missing/folder/x.ktr"), osc), EFileError);
    std::filesystem::create_directory(dir.File("folder.ktr"));
    EXPECT_THROW(TRecorderFileWriter(dir.File("folder.ktr"), osc), EFileError);
}

namespace
{

void ManyRows(TOscChList& list, int rows)
{
    TOscChannel* a = list.AddChannel();
    a->Address = 1;
    TOscChannel* b = list.AddChannel();
    b->Address = 2;
    for (int i = 0; i < rows; ++i) {
        a->AddSample(i % 1000, 2 * i);
        if (i % 3 == 0)
            b->AddSample(-i, 2 * i + 1);
    }
}

} // namespace

TEST(RecorderCsv, TheTableIsHandedOnInPiecesOfBoundedSize)
{
    TOscChList list;
    ManyRows(list, 200000);
    size_t total = 0;
    size_t largest = 0;
    std::string joined;
    ASSERT_TRUE(WriteRecorderCsv(list, nullptr, nullptr, [&](std::string_view piece) {
        total += piece.size();
        largest = std::max(largest, piece.size());
        joined.append(piece);
    }));
    EXPECT_GT(total, 2000000u);
    // The pieces stay near their size whatever the number of rows.
    EXPECT_LT(largest, 300000u);
    EXPECT_EQ(joined, RecorderCsvText(list, nullptr, nullptr));
}

TEST(RecorderCsv, AStoppedExportLeavesTheOldFileAndNoTemporaryFile)
{
    TTempDir dir;
    dir.Write("out.csv", "old");
    TOscChList list;
    ManyRows(list, 200000);
    std::atomic<bool> cancel { true };
    EXPECT_FALSE(ExportRecorderCsv(dir.File("out.csv"), list, nullptr, nullptr, &cancel));
    EXPECT_EQ(dir.Read("out.csv"), "old");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
    cancel = false;
    EXPECT_TRUE(ExportRecorderCsv(dir.File("out.csv"), list, nullptr, nullptr, &cancel));
    EXPECT_EQ(dir.Read("out.csv"), RecorderCsvText(list, nullptr, nullptr));
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

// A disk that fills up in the middle of the table: the file size limit
// makes the write fail the way a full disk does.
TEST(RecorderCsv, AWriteThatFailsNamesTheReasonAndKeepsTheOldFile)
{
    TTempDir dir;
    dir.Write("out.csv", "old");
    TOscChList list;
    ManyRows(list, 200000);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit { 100000, 100000 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            ExportRecorderCsv(dir.File("out.csv"), list, nullptr, nullptr);
        } catch (const EFileError& e) {
            const std::string expected
                = "Unable to write file \"" + dir.File("out.csv") + "\": File too large";
            ::_exit(e.what() == expected ? 0 : 2);
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.Read("out.csv"), "old");
    EXPECT_EQ(FilesIn(dir.Path()), 1u);
}
