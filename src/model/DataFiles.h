// The whole content of one file held in memory. Description files may be
// stored packed: the signature "JAM\0", then a scrambled sequence of zlib
// blocks. The container recognises the signature and presents the unpacked
// text, so readers never see the difference.
#pragma once

#include "app/KtFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A packed file that is damaged: a block longer than 4096 bytes, a block that
// inflates to more, a block that does not inflate, a truncated file.
class EPackedFileError : public EFileError
{
public:
    using EFileError::EFileError;
};

// A growable in-memory byte stream.
class TKtMemoryStream
{
public:
    TKtMemoryStream() = default;
    explicit TKtMemoryStream(std::string bytes)
        : FData(std::move(bytes))
    {
    }
    virtual ~TKtMemoryStream() = default;

    // Copies up to `count` bytes from the position on; returns how many.
    size_t Read(void* buffer, size_t count);
    // Writes at the position, growing the stream as needed.
    void Write(const void* buffer, size_t count);
    // Positions beyond the end are clamped to the end.
    void Seek(size_t position);
    size_t Position() const { return FPosition; }
    size_t Size() const { return FData.size(); }
    const std::string& Bytes() const { return FData; }

protected:
    std::string FData;
    size_t FPosition = 0;
};

class TDataFileStream : public TKtMemoryStream
{
public:
    // Reads the file, unpacking it when it carries the signature; the
    // position is then 0. Throws EFOpenError or EPackedFileError.
    explicit TDataFileStream(const std::string& fileName);
    bool Packed() const { return FPacked; }

private:
    bool FPacked = false;
};

constexpr size_t PackedSignatureSize = 4;
constexpr size_t PackedBlockLimit = 4096;
extern const uint8_t PackedSignature[PackedSignatureSize]; // 'J' 'A' 'M' 0
extern const uint8_t ScrambleTableA[511];
extern const uint8_t ScrambleTableB[338];

// True when the bytes begin with the signature.
bool IsPackedData(const std::string& fileBytes);
// The content of a packed file's bytes (signature included). `name` is used in
// error messages. Throws EPackedFileError.
std::string UnpackData(const std::string& fileBytes, const std::string& name);
// The packed file bytes for `plain`; UnpackData gives `plain` back.
std::string PackData(const std::string& plain);
// Packs a plain description file into a packed one (saved atomically);
// throws EFOpenError or EFileError.
void PackDescription(const std::string& sourceFile, const std::string& packedFile);
// Writes the content of a packed (or plain) file as a plain file.
void UnpackDescription(const std::string& packedFile, const std::string& plainFile);
