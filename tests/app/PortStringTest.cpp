// Port strings are read in one place: every transport, every malformed form.
#include "app/PortString.h"
#include "app/KtStrUtils.h"

#include <gtest/gtest.h>

TEST(PortString, EachTransportIsRecognised)
{
    struct {
        const char* text;
        TTransportKind kind;
        const char* device;
        const char* host;
        int port;
    } cases[] = {
        { "COM3", TTransportKind::Serial, "COM3", "", 0 },
        { "/dev/ttyUSB0", TTransportKind::Serial, "/dev/ttyUSB0", "", 0 },
        { "tcp://192.168.1.20", TTransportKind::ModbusTcp, "", "192.168.1.20", 502 },
        { "tcp://gateway.local:1502", TTransportKind::ModbusTcp, "", "gateway.local", 1502 },
        { "tcp://[::1]", TTransportKind::ModbusTcp, "", "::1", 502 },
        { "tcp://[fe80::1%eth0]:503", TTransportKind::ModbusTcp, "", "fe80::1%eth0", 503 },
        { "rtu+tcp://10.0.0.5:4001", TTransportKind::RtuOverTcp, "", "10.0.0.5", 4001 },
        { "rtu+tcp://[::1]:65535", TTransportKind::RtuOverTcp, "", "::1", 65535 },
    };
    for (const auto& c : cases) {
        const TPortName p = ParsePortName(c.text);
        EXPECT_EQ(p.Kind, c.kind) << c.text;
        EXPECT_EQ(p.Device, c.device) << c.text;
        EXPECT_EQ(p.Host, c.host) << c.text;
        EXPECT_EQ(p.TcpPort, c.port) << c.text;
        // IsNetworkPort gets the raw text, so it must reach the same verdict as the parser on its
        // own.
        EXPECT_EQ(IsNetworkPort(c.text), c.kind != TTransportKind::Serial) << c.text;
    }
}

TEST(PortString, MalformedPortsAreErrorsNamingTheString)
{
    // 0 and 65536 lie just outside the range of usable TCP ports, and "50x" checks that digits
    // followed by anything else are not read as 50.
    const char* bad[] = {
        "",
        "tcp://",
        "tcp://:502",
        "tcp://host:",
        "tcp://host:0",
        "tcp://host:65536",
        "tcp://host:50x",
        "tcp://[::1",
        "tcp://[::1]502",
        "tcp://ho st",
        "rtu+tcp://host", // a device server has no standard port
        "udp://host:502",
    };
    for (const char* text : bad) {
        try {
            ParsePortName(text);
            // Reached only when nothing was thrown. ADD_FAILURE does not leave the loop, so the
            // remaining strings are still tried.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const EConvertError& e) {
            // The message must hold the string in double quotes; for the empty string that means a
            // bare pair of quotes.
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + text + "\""), std::string::npos)
                << e.what();
        }
    }
}

TEST(PortString, LineParametersRoundTrip)
{
    // The fields are split at commas, so the colons and brackets of the address stay in the port
    // field.
    const TLineParams p = ParseLineParams("tcp://[::1]:1502,19200,E,2");
    EXPECT_EQ(p.Port, "tcp://[::1]:1502");
    EXPECT_EQ(p.Baud, 19200);
    EXPECT_EQ(p.Parity, 'E');
    EXPECT_EQ(p.StopBits, "2");
    EXPECT_EQ(LineParamsText(p), "tcp://[::1]:1502,19200,E,2");
    EXPECT_EQ(LineParamsText(ParseLineParams("COM3,9600,N,1")), "COM3,9600,N,1");
    // Too few fields, a baud rate of zero, and a bad port inside an otherwise good line are each
    // refused.
    EXPECT_THROW(ParseLineParams("COM3,9600"), EConvertError);
    EXPECT_THROW(ParseLineParams("COM3,0,N,1"), EConvertError);
    EXPECT_THROW(ParseLineParams("tcp://host:99999,9600,N,1"), EConvertError);
}
