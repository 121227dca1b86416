// A settings file that exists but cannot be read is never written over:
// here a socket stands at its path (open fails, rename over it would not).
#include "app/IniFile.h"
#include "app/KtFiles.h"
#include "app/Settings.h"

#include "LogCapture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace
{

TEST(UnreadableIniTest, AFileThatCannotBeReadIsNeverReplaced)
{
    TAppFolderScope folder;
    const std::string path = IniFileName();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);

    TLogCapture log;
    EXPECT_THROW(WriteIniString("GRID", "COLWIDTH0", "80"), EFileError);
    {
        TIniFile ini(path); // a burst that only changes keys: its destructor saves
        ini.WriteString("SERIAL", "PORT", "COM3");
    }
    struct stat st {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode)); // still the same file, not a new one
    EXPECT_TRUE(log.Contains("it will not be written"));
    ::close(fd);
    ::unlink(path.c_str());
}

} // namespace
