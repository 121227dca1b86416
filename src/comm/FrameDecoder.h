// What one Modbus frame says, for people watching a line: who it is for,
// what it asks or answers, and whether it arrived intact. The passive bus
// monitor decodes frames it split from a line it does not drive; the line
// monitor window decodes the master's own frames, whose direction it knows.
// Function codes 3 and 6 are decoded fully, 1, 2, 4, 5, 15, 16 and 43 where
// the frame alone says enough; any other code keeps its number and raw data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class TFrameKind { Request, Reply, Exception, Garbled };

// What the caller knows of a frame's direction. A reply looks like its
// request for function codes 5 and 6 (an echo); without a hint those are
// taken for requests.
enum class TFrameDirection { Unknown, Request, Reply };

// How the frame is wrapped: RTU (slave address, PDU, CRC) on serial lines
// and serial device servers; MBAP (transaction, protocol, length, unit,
// PDU) on Modbus TCP, where there is no CRC and the length field is checked
// instead.
enum class TFrameFraming { Rtu, Mbap };

// Which sentence Meaning is, so that a window can say the same in its own
// language from the fields below. Request and reply (an echo) of a form are
// told apart by Kind.
enum class TFrameForm {
    GarbledTooShort, // "garbled: too short"
    GarbledBadHeader, // "garbled: bad MBAP header"
    GarbledBadCrc, // "garbled: bad CRC"
    Exception, // "exception 2 ILLEGAL DATA ADDRESS": Exception
    ExceptionWithoutCode, // "exception without a code"
    OtherFunction, // "function 8: 00 00 12 34": Fc, Data
    ReadRequest, // "read 2 registers from 0x1000" (1 to 4): Fc, Count, Addr
    RegisterValues, // "values 42 43" (3, 4): Values
    StatusBytes, // "status bytes CD 01" (1, 2): Values as bytes
    CoilWrite, // "set coil 0x00AC on", "coil 0x00AC set on" (5): Addr, Value
    RegisterWrite, // "write 42 to 0x2001", "wrote 42 to 0x2001" (6): Value, Addr
    // "write 2 registers from 0x0001: 10 258", "wrote 2 registers from 0x0001"
    // (15, 16): Fc, Count, Addr; a request's Values (status bytes for 15)
    MultipleWrite,
    IdentificationRequest, // "read device identification (code 1, object 0)": Data
    Identification, // "device identification: KV; T?2": Objects, ObjectsCut
};

struct TDecodedFrame {
    TFrameKind Kind = TFrameKind::Garbled;
    bool CrcOk = false;
    int Slave = -1; // -1 when the frame is too short to have one
    int Fc = -1; // as sent, bit 7 included for an exception; -1 when absent
    bool HasAddr = false;
    uint16_t Addr = 0;
    bool HasCount = false;
    uint16_t Count = 0;
    bool HasValues = false;
    // Register values (3, 4, 16), or the data bytes of bit reads (1, 2).
    std::vector<uint16_t> Values;
    bool HasValue = false;
    uint16_t Value = 0; // a single write (6; 5 as the coil's FF00/0000)
    int Exception = 0; // the exception code, 0 when none
    // The PDU after the function code when nothing above explains it.
    std::vector<uint8_t> Data;
    // The texts of a device identification reply, unprintable bytes as '?';
    // ObjectsCut when the frame ends inside an object.
    std::vector<std::string> Objects;
    bool ObjectsCut = false;
    TFrameForm Form = TFrameForm::GarbledTooShort;
    // "read 2 registers from 0x1000", "values 42 43", "write 42 to 0x2001",
    // "exception 2 ILLEGAL DATA ADDRESS", "garbled: bad CRC".
    std::string Meaning;
};

TDecodedFrame DecodeFrame(const uint8_t* bytes, size_t count,
    TFrameDirection direction = TFrameDirection::Unknown, TFrameFraming framing = TFrameFraming::Rtu);
inline TDecodedFrame DecodeFrame(const std::vector<uint8_t>& bytes,
    TFrameDirection direction = TFrameDirection::Unknown, TFrameFraming framing = TFrameFraming::Rtu)
{
    return DecodeFrame(bytes.data(), bytes.size(), direction, framing);
}

// A register or coil address, or a coil's written value, as the meanings
// write it: "0x1000".
std::string AddressText(uint16_t address);

// "request", "reply", "exception", "garbled".
std::string FrameKindName(TFrameKind kind);

// Whether an RTU frame of `count` bytes ends in the CRC of the bytes before it.
bool RtuCrcOk(const uint8_t* bytes, size_t count);

// The lengths an RTU frame starting at `bytes` may have, judged from its
// function code and the header bytes already there (`available` of them):
// a request's and a reply's where they differ. Empty when the function code
// does not say (an unknown code). `needMore` is set when a length depends
// on a byte that has not arrived yet.
std::vector<size_t> RtuFrameLengths(const uint8_t* bytes, size_t available, bool& needMore);
