/*
 * Builds request frames and collects reply bytes until a frame is complete, for serial RTU and for
 * Modbus TCP. Encode stores what the reply must match and drops any partial reply, so it has to
 * come before the first Feed. Feed gathers bytes and returns true once the frame's own fields say
 * it has ended. Only then does Check give a meaningful verdict, and the PDU should be used only if
 * that is Intact.
 */
#include "comm/AduCodec.h"

// One byte, lowest bit first: starting from FFFF, the byte 01 gives 807E.
uint16_t UpdateCRC(uint16_t crc, uint8_t b)
{
    crc ^= b;
    for (int i = 0; i < 8; ++i)
        crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    return crc;
}

uint16_t ModbusCRC(const uint8_t* data, size_t count)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i)
        crc = UpdateCRC(crc, data[i]);
    return crc;
}

// ---- RTU ---------------------------------------------------------------------------

void TRtuCodec::Encode(uint8_t slave, const uint8_t* pdu, size_t count, std::vector<uint8_t>& adu)
{
    FSlave = slave;
    adu.clear();
    adu.push_back(slave);
    adu.insert(adu.end(), pdu, pdu + count);
    // Computed before the CRC is appended, so it covers the slave address and the PDU.
    const uint16_t crc = ModbusCRC(adu.data(), adu.size());
    adu.push_back(static_cast<uint8_t>(crc & 0xFF));
    adu.push_back(static_cast<uint8_t>(crc >> 8));
    FCount = 0;
}

bool TRtuCodec::Feed(uint8_t b)
{
    if (FCount == 0) {
        // Bytes before the slave address are noise from the line.
        if (b == FSlave)
            FBuf[FCount++] = b;
        return false;
    }
    if (FCount >= static_cast<int32_t>(sizeof FBuf)) {
        FCount = 0;
        return false;
    }
    // The second byte is the function code, so it is known from here on.
    FBuf[FCount++] = b;
    const uint8_t f = FBuf[1];
    if (f & 0x80)
        return FCount == 5;
    if (f == 6)
        return FCount > 7;
    // The byte count is the third byte, so it is read only once more than 3 are in. Two registers
    // give a count of 4 and a frame of 4 + 5 = 9 bytes.
    if (f == 3)
        return FCount > 3 && FBuf[2] + 5 == FCount;
    // Both bytes are given up, and the search for the slave address resumes with the next one.
    FCount = 0;
    return false;
}

TAduCodec::TCheck TRtuCodec::Check() const
{
    if (FCount < 4)
        return TCheck::Malformed;
    const uint16_t crc = ModbusCRC(FBuf, static_cast<size_t>(FCount - 2));
    return crc == FBuf[FCount - 2] + 256 * FBuf[FCount - 1] ? TCheck::Intact : TCheck::BadChecksum;
}

// ---- MBAP --------------------------------------------------------------------------

void TMbapCodec::Encode(uint8_t slave, const uint8_t* pdu, size_t count, std::vector<uint8_t>& adu)
{
    FUnit = slave;
    // Wraps from 65535 to 0; only equality with the reply's id matters.
    ++FTransaction;
    // The length counts the unit id and the PDU: a 5-byte PDU gives 6.
    const auto length = static_cast<uint16_t>(count + 1);
    adu.clear();
    adu.push_back(static_cast<uint8_t>(FTransaction >> 8));
    adu.push_back(static_cast<uint8_t>(FTransaction & 0xFF));
    adu.push_back(0);
    adu.push_back(0);
    adu.push_back(static_cast<uint8_t>(length >> 8));
    adu.push_back(static_cast<uint8_t>(length & 0xFF));
    adu.push_back(slave);
    adu.insert(adu.end(), pdu, pdu + count);
    FCount = 0;
}

bool TMbapCodec::Feed(uint8_t b)
{
    if (FCount >= static_cast<int32_t>(sizeof FBuf))
        FCount = 0;
    FBuf[FCount++] = b;
    if (FCount < 7)
        return false;
    const uint16_t length = Length();
    // A length that leaves no room for a function code, or more than a PDU
    // of 253 bytes plus the unit id, ends the frame here: Check calls it
    // malformed, and nothing of a peer's length is ever allocated.
    if (length < 2 || length > 254)
        return true;
    // The six bytes up to and including the length field are not counted in it, so a length of 5
    // ends the frame at 11 bytes.
    return FCount == 6 + length;
}

TAduCodec::TCheck TMbapCodec::Check() const
{
    if (FCount < 7)
        return TCheck::Malformed;
    const uint16_t length = Length();
    // The header is judged first, as the ids of a malformed one prove nothing about whose reply it
    // is.
    if (length < 2 || length > 254 || FBuf[2] != 0 || FBuf[3] != 0)
        return TCheck::Malformed;
    const auto transaction = static_cast<uint16_t>(FBuf[0] << 8 | FBuf[1]);
    if (transaction != FTransaction || FBuf[6] != FUnit)
        return TCheck::Foreign;
    return TCheck::Intact;
}
