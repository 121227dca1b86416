/*
 * Reads port strings and the comma-separated line parameters built on them. The scheme prefix
 * chooses the transport; for network ports ParseHostPort then splits and checks the host and TCP
 * port, while a string without a scheme becomes a device name. A failed port check ends in
 * Malformed, which throws EConvertError with the whole port string, so a TPortName is returned
 * only when the checks passed.
 */
#include "app/PortString.h"

#include "app/KtStrUtils.h"

#include <cctype>

namespace
{

const char kTcpScheme[] = "tcp://";
const char kRtuTcpScheme[] = "rtu+tcp://";

[[noreturn]] void Malformed(const std::string& port, const std::string& why)
{
    throw EConvertError("\"" + port + "\" is not a valid port: " + why);
}

void ParseHostPort(const std::string& port, const std::string& rest, bool portRequired, TPortName& out)
{
    std::string host;
    std::string tail;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos)
            Malformed(port, "the IPv6 address has no closing ]");
        // For [::1]:502 the bracket closes at index 4, which leaves "::1" as the host and ":502"
        // as the tail.
        host = rest.substr(1, close - 1);
        tail = rest.substr(close + 1);
        if (!tail.empty() && tail[0] != ':')
            Malformed(port, "expected :PORT after the IPv6 address");
    } else {
        // The first colon splits, so an IPv6 address without brackets fails: ::1 has an empty
        // host, fe80::1 the port text ":1".
        const size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        tail = colon == std::string::npos ? std::string() : rest.substr(colon);
    }
    if (host.empty())
        Malformed(port, "no host");
    // A colon can only come from a bracketed address here; % introduces an IPv6 zone.
    for (const char c : host) {
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '.' || c == '-' || c == '_' || c == ':' || c == '%'))
            Malformed(port, "the host contains '" + std::string(1, c) + "'");
    }
    out.Host = host;
    if (tail.empty()) {
        if (portRequired)
            Malformed(port, "no TCP port (HOST:PORT)");
        out.TcpPort = 502;
        return;
    }
    const std::string number = tail.substr(1);
    int32_t value = 0;
    // A tail with nothing after the colon is refused and does not fall back to 502. The digit test
    // comes first so that signs and blanks never reach TryStrToInt.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos
        || !TryStrToInt(number, value) || value < 1 || value > 65535)
        Malformed(port, "the TCP port must be 1..65535");
    out.TcpPort = value;
}

} // namespace

bool IsNetworkPort(const std::string& port)
{
    return StartsWith(port, kTcpScheme) || StartsWith(port, kRtuTcpScheme);
}

TPortName ParsePortName(const std::string& port)
{
    TPortName out;
    if (StartsWith(port, kTcpScheme)) {
        out.Kind = TTransportKind::ModbusTcp;
        ParseHostPort(port, port.substr(sizeof kTcpScheme - 1), false, out);
        return out;
    }
    if (StartsWith(port, kRtuTcpScheme)) {
        out.Kind = TTransportKind::RtuOverTcp;
        ParseHostPort(port, port.substr(sizeof kRtuTcpScheme - 1), true, out);
        return out;
    }
    if (port.find("://") != std::string::npos)
        Malformed(port, "unknown scheme (tcp:// or rtu+tcp://)");
    if (port.empty())
        Malformed(port, "empty");
    out.Device = port;
    return out;
}

TLineParams ParseLineParams(const std::string& s)
{
    const std::vector<std::string> fields = SplitString(s, ',');
    if (fields.size() < 4)
        throw EConvertError("\"" + s + "\" is not a port parameter string (port,baud,parity,stopbits)");
    TLineParams p;
    p.Port = fields[0];
    // Called only for its exception; the port text itself is what is kept.
    ParsePortName(p.Port);
    // A rate of 0 or below would divide by zero in the reply time-out and
    // means nothing to a UART.
    const int32_t baud = StrToInt(fields[1]);
    if (baud <= 0)
        throw EConvertError("Invalid baud rate " + fields[1]);
    p.Baud = baud;
    p.Parity = fields[2].empty() ? 'N' : fields[2][0];
    p.StopBits = fields[3];
    return p;
}

std::string LineParamsText(const TLineParams& p)
{
    return p.Port + "," + IntToStr(p.Baud) + "," + std::string(1, p.Parity) + "," + p.StopBits;
}
