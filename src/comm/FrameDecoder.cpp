/*
 * Turns the bytes of one Modbus frame into a TDecodedFrame and, separately, works out how long an
 * RTU frame may be from its first bytes. DecodeFrame checks the wrapping first and hands only an
 * intact PDU to DecodePdu, which settles request or reply by the shape of the data before it fills
 * the fields and the sentence in Meaning. RtuFrameLengths checks no CRC: it offers candidate
 * lengths for the caller to test with RtuCrcOk. Nothing is kept between calls, so knowledge of
 * earlier frames has to come in through the direction argument.
 */
#include "comm/FrameDecoder.h"
#include "comm/FrameTap.h"

#include "app/KtStrUtils.h"
#include "app/ModbusCodes.h"
#include "comm/AduCodec.h"

namespace
{

// The longest RTU frame: address, 253 bytes of PDU, CRC.
const size_t kMaxRtuFrame = 256;

// Modbus sends the high byte first, so 10 00 gives 0x1000. The caller must have made sure that
// both bytes are there.
uint16_t Word(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

const char* ReadWhat(int fc, bool one)
{
    switch (fc) {
    case 1:
        return one ? "coil" : "coils";
    case 2:
        return one ? "discrete input" : "discrete inputs";
    case 4:
        return one ? "input register" : "input registers";
    default:
        return one ? "register" : "registers";
    }
}

// Device identification objects are texts (vendor, product code, version);
// shown as they are, with anything unprintable as '?'.
void ReadIdentification(const uint8_t* d, size_t dl, TDecodedFrame& f)
{
    // d: MEI type, code, conformity, more follows, next object, count, objects.
    if (dl < 6)
        return;
    const int objects = d[5];
    size_t pos = 6;
    for (int k = 0; k < objects; ++k) {
        // An object is an id byte, a length byte and that many text bytes. The head is checked
        // before its length byte is read, and the text before it is copied; objects already taken
        // stay in the list when a later one is cut.
        if (pos + 2 > dl || pos + 2 + d[pos + 1] > dl) {
            f.ObjectsCut = true;
            return;
        }
        std::string text;
        for (size_t i = 0; i < d[pos + 1]; ++i) {
            const uint8_t c = d[pos + 2 + i];
            text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        }
        f.Objects.push_back(std::move(text));
        pos += 2 + d[pos + 1];
    }
}

std::string IdentificationText(const TDecodedFrame& f)
{
    std::string s = "device identification";
    for (size_t k = 0; k < f.Objects.size(); ++k)
        s += (k == 0 ? ": " : "; ") + f.Objects[k];
    return f.ObjectsCut ? s + " (objects cut short)" : s;
}

// Needs len of at least 1 for the function code. DecodeFrame ensures it: the shortest accepted RTU
// frame has 4 bytes and the shortest MBAP frame 8, and each leaves a PDU of one byte.
void DecodePdu(const uint8_t* pdu, size_t len, TFrameDirection direction, TDecodedFrame& f)
{
    const int fc = pdu[0];
    f.Fc = fc;
    const uint8_t* d = pdu + 1;
    const size_t dl = len - 1;
    if (fc & 0x80) {
        f.Kind = TFrameKind::Exception;
        if (dl >= 1) {
            f.Form = TFrameForm::Exception;
            f.Exception = d[0];
            f.Meaning = "exception " + IntToStr(d[0]) + ModbusExceptionText(d[0]);
        } else {
            f.Form = TFrameForm::ExceptionWithoutCode;
            f.Meaning = "exception without a code";
        }
        if (dl > 1)
            f.Data.assign(d + 1, d + dl);
        return;
    }
    bool fitsRequest = false;
    bool fitsReply = false;
    switch (fc) {
    case 1:
    case 2:
        // Both shapes can fit the same bytes: 03 00 00 08 asks for 8 coils from 0x0300 and is
        // equally a reply with three status bytes. The direction then has to decide.
        fitsRequest = dl == 4;
        fitsReply = dl >= 1 && d[0] == dl - 1;
        break;
    case 3:
    case 4:
        fitsRequest = dl == 4;
        // Registers are two bytes each, so the byte count must be even. This also rules out a
        // double fit: a reply as long as the request's 4 bytes would need a byte count of 3.
        fitsReply = dl >= 1 && d[0] == dl - 1 && d[0] % 2 == 0;
        break;
    case 5:
    case 6:
        fitsRequest = fitsReply = dl == 4;
        break;
    case 15:
    case 16:
        // The request holds address, count, byte count and data, so it has at least 5 bytes and
        // cannot be mistaken for the 4 byte reply.
        fitsRequest = dl >= 5 && d[4] == dl - 5;
        fitsReply = dl == 4;
        break;
    case 43:
        fitsRequest = dl == 3 && d[0] == 0x0E;
        fitsReply = dl >= 6 && d[0] == 0x0E;
        break;
    default:
        break;
    }
    bool reply;
    // The shape outranks the caller's hint. Direction counts only when both shapes fit or neither
    // does, and Unknown then comes out as a request.
    if (fitsRequest && fitsReply)
        reply = direction == TFrameDirection::Reply;
    else if (fitsRequest || fitsReply)
        reply = fitsReply;
    else
        reply = direction == TFrameDirection::Reply;
    f.Kind = reply ? TFrameKind::Reply : TFrameKind::Request;
    // A known function code whose data fits neither shape ends here too. The cases below depend on
    // that: they index d without checking the length again.
    if (!fitsRequest && !fitsReply) {
        f.Form = TFrameForm::OtherFunction;
        f.Data.assign(d, d + dl);
        f.Meaning = "function " + IntToStr(fc) + (dl ? ": " + HexText(d, dl) : std::string());
        return;
    }
    switch (fc) {
    case 1:
    case 2:
    case 3:
    case 4:
        if (!reply) {
            f.Form = TFrameForm::ReadRequest;
            f.HasAddr = f.HasCount = true;
            f.Addr = Word(d);
            f.Count = Word(d + 2);
            f.Meaning = "read " + IntToStr(f.Count) + " " + ReadWhat(fc, f.Count == 1) + " from "
                + AddressText(f.Addr);
        } else if (fc <= 2) {
            f.Form = TFrameForm::StatusBytes;
            f.HasValues = true;
            f.Values.assign(d + 1, d + dl);
            f.Meaning = "status bytes " + HexText(d + 1, dl - 1);
        } else {
            f.Form = TFrameForm::RegisterValues;
            f.HasValues = true;
            f.Meaning = "values";
            // Starts behind the byte count: 04 00 2A 00 2B gives 42 and 43.
            for (size_t i = 1; i + 1 < dl; i += 2) {
                f.Values.push_back(Word(d + i));
                f.Meaning += " " + IntToStr(f.Values.back());
            }
        }
        break;
    case 5:
        f.Form = TFrameForm::CoilWrite;
        f.HasAddr = f.HasValue = true;
        f.Addr = Word(d);
        f.Value = Word(d + 2);
        // A coil value other than the standard's on and off is spelled out, as in "set coil 0x00AC
        // to 0x1234".
        f.Meaning = std::string(reply ? "coil " : "set coil ") + AddressText(f.Addr) + (reply ? " set" : "")
            + (f.Value == 0xFF00   ? " on"
                    : f.Value == 0 ? " off"
                                   : " to " + AddressText(f.Value));
        break;
    case 6:
        f.Form = TFrameForm::RegisterWrite;
        f.HasAddr = f.HasValue = true;
        f.Addr = Word(d);
        f.Value = Word(d + 2);
        f.Meaning
            = std::string(reply ? "wrote " : "write ") + IntToStr(f.Value) + " to " + AddressText(f.Addr);
        break;
    case 15:
    case 16: {
        f.Form = TFrameForm::MultipleWrite;
        f.HasAddr = f.HasCount = true;
        f.Addr = Word(d);
        f.Count = Word(d + 2);
        const char* what
            = fc == 15 ? (f.Count == 1 ? "coil" : "coils") : (f.Count == 1 ? "register" : "registers");
        f.Meaning = std::string(reply ? "wrote " : "write ") + IntToStr(f.Count) + " " + what + " from "
            + AddressText(f.Addr);
        // The data starts at d[5], behind address, count and byte count: 00 01 00 02 04 00 0A 01
        // 02 gives the values 10 and 258.
        if (!reply && fc == 16) {
            f.HasValues = true;
            f.Meaning += ":";
            for (size_t i = 5; i + 1 < dl; i += 2) {
                f.Values.push_back(Word(d + i));
                f.Meaning += " " + IntToStr(f.Values.back());
            }
        } else if (!reply) {
            f.HasValues = true;
            f.Values.assign(d + 5, d + dl);
            f.Meaning += ": status bytes " + HexText(d + 5, dl - 5);
        }
        break;
    }
    case 43:
        if (!reply) {
            f.Form = TFrameForm::IdentificationRequest;
            f.Meaning
                = "read device identification (code " + IntToStr(d[1]) + ", object " + IntToStr(d[2]) + ")";
        } else {
            f.Form = TFrameForm::Identification;
            ReadIdentification(d, dl, f);
            f.Meaning = IdentificationText(f);
        }
        f.Data.assign(d, d + dl);
        break;
    default:
        break;
    }
}

} // namespace

bool RtuCrcOk(const uint8_t* bytes, size_t count)
{
    // Address, function code and two CRC bytes are the least a frame has; the test also keeps
    // count - 2 from wrapping around.
    if (count < 4)
        return false;
    const uint16_t crc = ModbusCRC(bytes, count - 2);
    // The CRC travels low byte first, unlike the words in the PDU: 0x1234 ends the frame as 34 12.
    return bytes[count - 2] == (crc & 0xFF) && bytes[count - 1] == (crc >> 8);
}

std::string AddressText(uint16_t address)
{
    return "0x" + IntToHex(address, 4);
}

std::string FrameKindName(TFrameKind kind)
{
    switch (kind) {
    case TFrameKind::Request:
        return "request";
    case TFrameKind::Reply:
        return "reply";
    case TFrameKind::Exception:
        return "exception";
    case TFrameKind::Garbled:
        return "garbled";
    }
    return std::string();
}

TDecodedFrame DecodeFrame(
    const uint8_t* bytes, size_t count, TFrameDirection direction, TFrameFraming framing)
{
    TDecodedFrame f;
    if (framing == TFrameFraming::Mbap) {
        if (count >= 7)
            f.Slave = bytes[6];
        if (count >= 8)
            f.Fc = bytes[7];
        // Bytes 2 and 3 are the protocol number, 0 for Modbus; bytes 4 and 5 count what follows
        // them, so a 12 byte read request says 6. The length test comes first because it guards
        // both Word calls. CrcOk here means that the header holds.
        f.CrcOk = count >= 8 && Word(bytes + 2) == 0 && Word(bytes + 4) == count - 6;
        if (!f.CrcOk) {
            f.Data.assign(bytes, bytes + count);
            f.Form = count < 8 ? TFrameForm::GarbledTooShort : TFrameForm::GarbledBadHeader;
            f.Meaning = count < 8 ? "garbled: too short" : "garbled: bad MBAP header";
            return f;
        }
        DecodePdu(bytes + 7, count - 7, direction, f);
        return f;
    }
    // Slave and Fc are filled before the checks, so a garbled frame still shows what its first two
    // bytes claimed.
    if (count >= 1)
        f.Slave = bytes[0];
    if (count >= 2)
        f.Fc = bytes[1];
    if (count < 4) {
        f.Data.assign(bytes, bytes + count);
        f.Form = TFrameForm::GarbledTooShort;
        f.Meaning = "garbled: too short";
        return f;
    }
    f.CrcOk = RtuCrcOk(bytes, count);
    if (!f.CrcOk) {
        f.Data.assign(bytes, bytes + count);
        f.Form = TFrameForm::GarbledBadCrc;
        f.Meaning = "garbled: bad CRC";
        return f;
    }
    // Address and CRC are left out: an 8 byte frame has a PDU of 5 bytes.
    DecodePdu(bytes + 1, count - 3, direction, f);
    return f;
}

std::vector<size_t> RtuFrameLengths(const uint8_t* b, size_t available, bool& needMore)
{
    needMore = false;
    std::vector<size_t> out;
    if (available < 2) {
        needMore = true;
        return out;
    }
    // Here `at` is the offset of the byte count and `fixed` the number of bytes besides the
    // counted data. A register reply has 5 of those (address, function code, byte count, CRC), so
    // a byte count of 4 gives 9.
    auto withByteCount = [&](size_t at, size_t fixed) {
        if (available > at)
            out.push_back(fixed + b[at]);
        else
            needMore = true;
    };
    const int fc = b[1];
    if (fc & 0x80)
        return { 5 };
    switch (fc) {
    case 1:
    case 2:
    case 3:
    case 4:
        out.push_back(8);
        withByteCount(2, 5);
        break;
    case 5:
    case 6:
    case 8:
        out.push_back(8);
        break;
    case 7:
        out = { 4, 5 };
        break;
    case 11:
        out = { 4, 8 };
        break;
    case 12:
    case 17:
        out.push_back(4);
        withByteCount(2, 5);
        break;
    case 15:
    case 16:
        out.push_back(8);
        withByteCount(6, 9);
        break;
    case 20:
    case 21:
        withByteCount(2, 5);
        break;
    case 22:
        out.push_back(10);
        break;
    case 23:
        // The request's byte count sits behind two address and count pairs, at offset 10, and the
        // reply's at offset 2. With 3 to 10 bytes there, the reply's length is offered while
        // needMore is set for the request's.
        withByteCount(10, 13);
        withByteCount(2, 5);
        break;
    case 43: {
        if (available < 3) {
            needMore = true;
            break;
        }
        if (b[2] != 0x0E)
            break; // another MEI type: its layout is not known here
        out.push_back(7);
        if (available < 8) {
            needMore = true;
            break;
        }
        // Objects start at offset 8. Only their length bytes are followed, so the last text may
        // still be on its way: one object of 2 characters moves pos to 12, and the CRC makes the
        // frame 14.
        size_t pos = 8;
        bool whole = true;
        for (int k = 0; k < b[7]; ++k) {
            if (pos + 2 > available) {
                whole = false;
                break;
            }
            pos += 2 + b[pos + 1];
        }
        if (whole)
            out.push_back(pos + 2);
        else
            needMore = true;
        break;
    }
    default:
        break;
    }
    // Noise can claim more than a frame holds: a byte count of 255 would give 260 and is dropped.
    // The list may thus be empty for a known function code as well.
    std::vector<size_t> sane;
    for (size_t n : out)
        if (n <= kMaxRtuFrame)
            sane.push_back(n);
    return sane;
}
