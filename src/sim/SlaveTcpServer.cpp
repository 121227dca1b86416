/*
 * Translates between Modbus TCP and the RTU frames the slave understands, without touching a
 * socket. A request's PDU is wrapped as an RTU frame and handled by the slave, then the PDU is cut
 * out of the reply and given an MBAP header. The platform units do the reading and sending around
 * this.
 */
#include "sim/SlaveTcpServer.h"

#include "app/KtClock.h"
#include "comm/AduCodec.h"

TSlaveBytes RtuFromPdu(uint8_t unit, const uint8_t* pdu, size_t count)
{
    TSlaveBytes frame;
    frame.reserve(count + 3);
    frame.push_back(unit);
    frame.insert(frame.end(), pdu, pdu + count);
    const uint16_t crc = ModbusCRC(frame.data(), frame.size());
    // RTU sends the CRC low byte first: 0x1234 goes out as 34 12.
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

TSlaveBytes PduFromRtuReply(uint8_t address, const TSlaveBytes& reply)
{
    // Noise may precede the frame: the frame is the longest tail that starts
    // with the address and ends with its own CRC.
    for (size_t start = 0; start + 4 <= reply.size(); ++start) {
        if (reply[start] != address)
            continue;
        const size_t n = reply.size() - start;
        const uint16_t crc = ModbusCRC(reply.data() + start, n - 2);
        if (crc == reply[reply.size() - 2] + 256 * reply[reply.size() - 1])
            return TSlaveBytes(reply.begin() + static_cast<std::ptrdiff_t>(start + 1), reply.end() - 2);
    }
    return TSlaveBytes();
}

bool AnswerMbapRequest(
    TModbusSlave& slave, const uint8_t* header, const uint8_t* pdu, size_t pduSize, TSlaveBytes& out)
{
    TSlaveReply reply;
    if (!slave.HandleFrame(RtuFromPdu(header[6], pdu, pduSize), reply))
        return false;
    const TSlaveBytes answer = PduFromRtuReply(header[6], reply.Bytes);
    if (answer.empty())
        return false;
    // The answer leaves in one piece, so a stall inside the reply becomes extra delay before it.
    KtSleep(reply.DelayMs + (reply.StallAt > 0 ? reply.StallMs : 0));
    out.assign(header, header + 7);
    // The length also counts the unit id: a 5-byte PDU gives 6, sent as 00 06.
    const size_t length = answer.size() + 1;
    out[4] = static_cast<uint8_t>(length >> 8);
    out[5] = static_cast<uint8_t>(length & 0xFF);
    out.insert(out.end(), answer.begin(), answer.end());
    return true;
}

std::string TSlaveTcpServer::Url() const
{
    const std::string scheme = FName.Kind == TTransportKind::ModbusTcp ? "tcp://" : "rtu+tcp://";
    // An IPv6 host contains colons itself, so brackets keep the port's colon distinct.
    const bool v6 = FName.Host.find(':') != std::string::npos;
    return scheme + (v6 ? "[" + FName.Host + "]" : FName.Host) + ":" + std::to_string(FPort);
}
