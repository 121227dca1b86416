// Application data units: how a request's PDU (function code first) is
// framed for the medium, and how a reply frame is recognised byte by byte.
// RTU frames carry the slave address and a CRC (serial lines and serial
// device servers); MBAP frames carry a transaction id and the unit id
// (Modbus TCP). Neither knows anything of retries, counters or locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The CRC-16 of Modbus (init FFFF, reflected polynomial A001, no final xor).
uint16_t UpdateCRC(uint16_t crc, uint8_t b);
uint16_t ModbusCRC(const uint8_t* data, size_t count);

class TAduCodec
{
public:
    enum class TCheck {
        Intact, // a whole frame for this request: its PDU may be judged
        BadChecksum, // the frame's CRC does not match
        Foreign, // an intact frame of another transaction or unit: not ours
        Malformed, // a header no peer may send
    };

    virtual ~TAduCodec() = default;
    // Frames a request to `slave`; it is the request the next reply answers.
    virtual void Encode(uint8_t slave, const uint8_t* pdu, size_t count, std::vector<uint8_t>& adu) = 0;
    // Forgets any partial reply.
    virtual void Reset() = 0;
    // Takes one received byte; true when it completes a frame.
    virtual bool Feed(uint8_t b) = 0;
    virtual TCheck Check() const = 0;
    // The completed frame's PDU, function code first.
    virtual const uint8_t* Pdu() const = 0;
    virtual size_t PduSize() const = 0;
    // The bytes of the frame received so far (complete or not).
    virtual const uint8_t* Frame() const = 0;
    virtual size_t FrameSize() const = 0;
};

// Slave address, PDU, CRC low byte first. A reply is recognised from the
// slave address on (bytes before it are noise); its length follows from its
// function code: an exception has 5 bytes, a write echo 8, a read reply its
// byte count plus 5. Other function codes are dropped.
class TRtuCodec : public TAduCodec
{
public:
    void Encode(uint8_t slave, const uint8_t* pdu, size_t count, std::vector<uint8_t>& adu) override;
    void Reset() override { FCount = 0; }
    bool Feed(uint8_t b) override;
    TCheck Check() const override;
    const uint8_t* Pdu() const override { return FBuf + 1; }
    size_t PduSize() const override { return FCount >= 3 ? static_cast<size_t>(FCount - 3) : 0; }
    const uint8_t* Frame() const override { return FBuf; }
    size_t FrameSize() const override { return static_cast<size_t>(FCount); }

private:
    uint8_t FSlave = 0;
    uint8_t FBuf[1025] = {};
    int32_t FCount = 0;
};

// Transaction id, protocol id 0, length, unit id, PDU. The transaction id
// counts up with every request; a reply must repeat it and the unit id, or
// it belongs to another (late or foreign) exchange and is discarded.
class TMbapCodec : public TAduCodec
{
public:
    void Encode(uint8_t slave, const uint8_t* pdu, size_t count, std::vector<uint8_t>& adu) override;
    void Reset() override { FCount = 0; }
    bool Feed(uint8_t b) override;
    TCheck Check() const override;
    const uint8_t* Pdu() const override { return FBuf + 7; }
    size_t PduSize() const override { return FCount >= 7 ? static_cast<size_t>(FCount - 7) : 0; }
    const uint8_t* Frame() const override { return FBuf; }
    size_t FrameSize() const override { return static_cast<size_t>(FCount); }
    uint16_t TransactionId() const { return FTransaction; }

private:
    uint16_t Length() const { return static_cast<uint16_t>(FBuf[4] << 8 | FBuf[5]); }

    uint8_t FUnit = 0;
    uint16_t FTransaction = 0;
    uint8_t FBuf[7 + 254] = {};
    int32_t FCount = 0;
};
