// Port strings: the one place that reads them. A port names how the drives
// are reached:
//   COM3, /dev/ttyUSB0          a serial line (RTU frames)
//   tcp://HOST[:PORT]           a Modbus TCP gateway (MBAP frames, default port 502)
//   rtu+tcp://HOST:PORT         a serial device server (RTU frames over a TCP socket)
// HOST is a name, an IPv4 address or a bracketed IPv6 address ([::1]).
// The line parameter string adds the serial settings: "PORT,BAUD,PARITY,STOP"
// (COM3,9600,N,1); network ports ignore them.
#pragma once

#include <string>

enum class TTransportKind { Serial, ModbusTcp, RtuOverTcp };

struct TPortName {
    TTransportKind Kind = TTransportKind::Serial;
    std::string Device; // serial: the port's name as the system knows it
    std::string Host; // network: without brackets
    int TcpPort = 0; // network: 1..65535
};

struct TLineParams {
    std::string Port; // the port string as given
    int Baud = 9600;
    char Parity = 'N'; // N, O, E, M or S
    std::string StopBits = "1"; // "1", "1.5" or "2"
};

// True for tcp:// and rtu+tcp:// ports (without checking the rest).
bool IsNetworkPort(const std::string& port);

// Parses a port; throws EConvertError naming the string for a malformed one.
TPortName ParsePortName(const std::string& port);

// Parses "PORT,BAUD,PARITY,STOP"; throws EConvertError when it is malformed
// (a missing field, a baud rate that is no positive number, a malformed
// port). Parity and stop bits are taken as the serial layer reads them:
// the parity's first letter, anything but "1.5" and "2" as one stop bit.
TLineParams ParseLineParams(const std::string& s);
// The inverse: "PORT,BAUD,PARITY,STOP".
std::string LineParamsText(const TLineParams& p);
