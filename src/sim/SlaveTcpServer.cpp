#include "sim/SlaveTcpServer.h"

#include "comm/AduCodec.h"

TSlaveBytes RtuFromPdu(uint8_t unit, const uint8_t* pdu, size_t count)
{
    TSlaveBytes frame;
    frame.reserve(count + 3);
    frame.push_back(unit);
    frame.insert(frame.end(), pdu, pdu + count);
    const uint16_t crc = ModbusCRC(frame.data(), frame.size());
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

std::string TSlaveTcpServer::Url() const
{
    const std::string scheme = FName.Kind == TTransportKind::ModbusTcp ? "tcp://" : "rtu+tcp://";
    const bool v6 = FName.Host.find(':') != std::string::npos;
    return scheme + (v6 ? "[" + FName.Host + "]" : FName.Host) + ":" + std::to_string(FPort);
}
