/*
 * Reads a file through a fixed buffer and hands it out as lines. ReadLine pulls single bytes from
 * ReadByte, which refills the buffer when it is used up. The end shows only once a refill brings
 * nothing, so Eof, ReadByte and ReadLine depend on BufLen being 0 then.
 */
#include "model/DataStream.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <share.h>
#endif

std::FILE* OpenFileForReading(const std::string& path)
{
    // Cleared so that an old error is not reported as the reason.
    errno = 0;
#ifdef _WIN32
    std::FILE* f = _wfsopen(std::filesystem::u8path(path).wstring().c_str(), L"rb", _SH_DENYWR);
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
    if (!f) {
        const int err = errno;
        throw EFOpenError("Unable to open file \"" + path + "\""
            + (err != 0 ? std::string(": ") + std::strerror(err) : std::string()));
    }
    return f;
}

TDataStream::TDataStream(const std::string& fileName)
    : FFileName(fileName)
{
    Source = OpenFileForReading(fileName);
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(fileName), ec);
    FSize = ec ? 0 : static_cast<int64_t>(size);
    FillBuffer();
    // Skips a byte order mark; it must follow FillBuffer, which resets BufPos.
    BufPos = static_cast<int32_t>(
        Utf8BomSize(reinterpret_cast<const char*>(Buffer), static_cast<size_t>(BufLen)));
}

TDataStream::~TDataStream()
{
    if (Source)
        std::fclose(Source);
}

void TDataStream::FillBuffer()
{
    BufLen = static_cast<int32_t>(std::fread(Buffer, 1, sizeof Buffer, Source));
    BufPos = 0;
    FPosition += BufLen;
}

bool TDataStream::Eof() const
{
    // A file that grew or shrank after opening still ends when a read finds nothing.
    return BufLen == 0 && (FPosition >= FSize || std::feof(Source) || std::ferror(Source));
}

uint8_t TDataStream::ReadByte()
{
    if (BufPos >= BufLen) {
        if (Eof())
            return 0;
        FillBuffer();
        if (BufLen == 0)
            return 0;
    }
    return Buffer[BufPos++];
}

std::string TDataStream::ReadLine()
{
    std::string line;
    uint8_t b = ReadByte();
    // Eof is still false after the last real byte, so that byte is kept. A file ending in a line
    // feed gives one more, empty line.
    while (!Eof() && b != 10) {
        if (b > 31)
            line += static_cast<char>(b);
        b = ReadByte();
    }
    return line;
}
