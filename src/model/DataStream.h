// A buffered reader that delivers a file line by line: a line feed ends a
// line, bytes below 32 (carriage returns and tabs included) are dropped, and
// text after the last line feed is the last line.
#pragma once

#include "app/KtFiles.h"

#include <cstdint>
#include <cstdio>
#include <string>

// A file that cannot be opened: Unable to open file "path": reason.
class EFOpenError : public EFileError
{
public:
    using EFileError::EFileError;
};

// Opens `path` (UTF-8) for binary reading; other processes may read the file
// meanwhile but not write it where the platform can say so. Throws EFOpenError.
std::FILE* OpenFileForReading(const std::string& path);

class TDataStream
{
public:
    // Opens the file and fills the buffer once; throws EFOpenError.
    explicit TDataStream(const std::string& fileName);
    ~TDataStream();
    TDataStream(const TDataStream&) = delete;
    TDataStream& operator=(const TDataStream&) = delete;

    std::string ReadLine();
    // True when the buffer is empty and the whole file has been read.
    bool Eof() const;
    const std::string& FileName() const { return FFileName; }

private:
    void FillBuffer();
    uint8_t ReadByte();

    std::string FFileName;
    uint8_t Buffer[1024] = {};
    int32_t BufPos = 0;
    int32_t BufLen = 0;
    std::FILE* Source = nullptr;
    int64_t FSize = 0;
    int64_t FPosition = 0;
};
