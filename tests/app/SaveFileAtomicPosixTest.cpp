// What a save does to whatever stands at the path: a file keeps its mode and
// owner, a symbolic link keeps pointing at the file that gets the contents,
// and anything that is not a regular file the user may write stays untouched.
#include "TempDir.h"

#include "app/AtomicFileWriter.h"
#include "app/KtFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace
{

// Uses lstat, so a symbolic link reports itself and not its target. The result holds the file type
// as well as the permissions: callers apply an S_IS... test for the first and mask with 07777 for
// the second.
mode_t ModeOf(const std::string& path)
{
    struct stat st {
    };
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

// Gives the error text, or "saved" when nothing was thrown, so one comparison covers both a wrong
// message and a save that should have failed. Exceptions other than EFileError pass through and
// fail the test.
std::string SaveError(const std::string& path)
{
    try {
        SaveFileAtomic(path, "new");
    } catch (const EFileError& e) {
        return e.what();
    }
    return "saved";
}

// Nothing but the named entries is left in the folder (no temporary files).
size_t Entries(const TTempDir& dir)
{
    size_t n = 0;
    // The iterator leaves out "." and "..", and counts a link as one entry whatever it points to.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++n;
    }
    return n;
}

TEST(SaveFileAtomic, TheReplacedFileKeepsItsMode)
{
    TTempDir dir;
    for (mode_t mode : { 0600, 0640, 0664, 0755 }) {
        dir.Write("f.ktp", "old");
        // The mode is set explicitly because the one a new file gets depends on the umask.
        ASSERT_EQ(::chmod(dir.File("f.ktp").c_str(), mode), 0);
        SaveFileAtomic(dir.File("f.ktp"), "new");
        EXPECT_EQ(dir.Read("f.ktp"), "new");
        EXPECT_EQ(ModeOf(dir.File("f.ktp")) & 07777, mode) << std::oct << mode;
    }
    // One entry after four saves: no temporary file stayed behind.
    EXPECT_EQ(Entries(dir), 1u);
}

TEST(SaveFileAtomic, AnotherUsersFileKeepsItsOwnerWhenTheSuperuserSaves)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can write another user's file";
    TTempDir dir;
    dir.Write("f.ktp", "old");
    // Plain numbers need no matching account on the machine. User and group differ so that mixing
    // them up would show.
    ASSERT_EQ(::chown(dir.File("f.ktp").c_str(), 12345, 12346), 0);
    SaveFileAtomic(dir.File("f.ktp"), "new");
    struct stat st {
    };
    ASSERT_EQ(::stat(dir.File("f.ktp").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 12346u);
    EXPECT_EQ(dir.Read("f.ktp"), "new");
}

TEST(SaveFileAtomic, ASymbolicLinkIsWrittenThroughToItsTarget)
{
    TTempDir dir;
    std::filesystem::create_directory(dir.File("real"));
    dir.Write("real/f.ktp", "old");
    // A relative target is resolved from the folder that holds the link, not from the working
    // directory of the test.
    ASSERT_EQ(::symlink("real/f.ktp", dir.File("rel.ktp").c_str()), 0); // relative
    // The chain runs abs.ktp to rel.ktp to real/f.ktp, so a save that followed only one link would
    // replace rel.ktp with a file.
    ASSERT_EQ(::symlink(dir.File("rel.ktp").c_str(), dir.File("abs.ktp").c_str()), 0); // a chain
    // The folder "real" exists but new.ktp does not: saving through this link has to create the
    // target and leave the link in place.
    ASSERT_EQ(::symlink("real/new.ktp", dir.File("dangling.ktp").c_str()), 0);

    SaveFileAtomic(dir.File("abs.ktp"), "through two links");
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("abs.ktp"))));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("rel.ktp"))));
    EXPECT_EQ(dir.Read("real/f.ktp"), "through two links");

    SaveFileAtomic(dir.File("dangling.ktp"), "created");
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("dangling.ktp"))));
    EXPECT_EQ(dir.Read("real/new.ktp"), "created");

    // The link names itself, so resolving it can never end; the system reports ELOOP, whose text
    // closes the expected message.
    ASSERT_EQ(::symlink("loop.ktp", dir.File("loop.ktp").c_str()), 0);
    EXPECT_EQ(SaveError(dir.File("loop.ktp")),
        "Unable to write file \"" + dir.File("loop.ktp") + "\": Too many levels of symbolic links");
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("loop.ktp"))));
}

TEST(SaveFileAtomic, WhatIsNotARegularWritableFileIsRefusedAndLeftAsItIs)
{
    TTempDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    // A plain open of a FIFO for writing waits for a reader, so a save that simply opened it would
    // hang here instead of failing.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
    dir.Write("ro.ktp", "old");
    // The superuser is not stopped by permission bits, yet this test is not skipped for him: the
    // refusal has to come from the mode itself.
    ASSERT_EQ(::chmod(dir.File("ro.ktp").c_str(), 0444), 0);
    ASSERT_EQ(::symlink("fifo", dir.File("to-fifo").c_str()), 0);
    // Four entries by now: the folder, the FIFO, the read-only file and the link. The count must
    // be the same after the refused saves.
    const size_t before = Entries(dir);

    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        { "folder", "not a regular file" },
        { "fifo", "not a regular file" },
        { "to-fifo", "not a regular file" },
        { "ro.ktp", "the file is read-only" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            SaveError(dir.File(c.name)), "Unable to write file \"" + dir.File(c.name) + "\": " + c.reason);
    EXPECT_EQ(SaveError("/dev/null"), "Unable to write file \"/dev/null\": not a regular file");

    EXPECT_TRUE(S_ISDIR(ModeOf(dir.File("folder"))));
    EXPECT_TRUE(S_ISFIFO(ModeOf(dir.File("fifo"))));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("to-fifo"))));
    EXPECT_EQ(ModeOf(dir.File("ro.ktp")) & 07777, 0444u);
    EXPECT_EQ(dir.Read("ro.ktp"), "old");
    EXPECT_EQ(Entries(dir), before);
}

} // namespace

// The streaming writer (long exports) saves by the same rules.
TEST(SaveFileAtomic, TheStreamingWriterKeepsModeFollowsLinksAndRefusesDevices)
{
    TTempDir dir;
    dir.Write("real.csv", "old");
    ASSERT_EQ(::chmod(dir.File("real.csv").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(dir.File("real.csv").c_str(), dir.File("link.csv").c_str()), 0);
    {
        // The block ends the writer's life before the results are read, so what is checked below
        // is the final state on disk.
        TAtomicFileWriter out(dir.File("link.csv"));
        out.Write("new");
        out.Commit();
    }
    EXPECT_EQ(dir.Read("real.csv"), "new");
    // 0600 belongs to the target of the link; the writer was given only the link's name.
    EXPECT_EQ(ModeOf(dir.File("real.csv")) & 07777, 0600u);
    struct stat st {
    };
    ASSERT_EQ(::lstat(dir.File("link.csv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The constructor itself must refuse the device, before a long export has produced any data.
    EXPECT_THROW(TAtomicFileWriter("/dev/null"), EFileError);
}
