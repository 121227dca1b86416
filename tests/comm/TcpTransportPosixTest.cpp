// The master over TCP on loopback: Modbus TCP and RTU over TCP against the
// simulated drive's server, and against a scripted peer that misbehaves.
#include "comm/KtModbus.h"
#include "comm/TcpTransport.h"
#include "sim/SlaveTcpServer.h"

#include "FakeSerialPort.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

// A TCP peer on loopback that answers each request through a script: the
// script gets the request bytes and the connected socket, and writes
// whatever it wants (or closes the socket).
class TScriptedPeer
{
public:
    using TScript = std::function<void(const TBytes& request, int fd)>;

    // Once the constructor returns, a client can connect: the socket is already listening, and a
    // connection made before Run gets to accept waits in the backlog.
    explicit TScriptedPeer(TScript script)
        : FScript(std::move(script))
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        // sin_port stays 0 from the zero initialisation, so the system picks a free port.
        // getsockname below reads the chosen one back for Port(), which keeps test runs from
        // colliding on a fixed number.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FListen, 4);
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        // Started last, because Run uses FListen and FScript from its first pass.
        FThread = std::thread([this] { Run(); });
    }
    // The order matters: the flag lets Run leave its loops, the join waits for it, and only then
    // is the listening socket closed, so the thread never polls a closed descriptor. A script
    // still running delays the join until it returns.
    ~TScriptedPeer()
    {
        FStop = true;
        FThread.join();
        ::close(FListen);
    }
    int Port() const { return FPort; }
    int Accepted() const { return FAccepted; }

private:
    // Serves one client at a time on the peer's own thread. Both polls give up after 20 ms so that
    // FStop is noticed even when nobody connects or sends. When a client leaves, the outer loop
    // accepts the next one, so a master may reconnect to the same peer.
    void Run()
    {
        while (!FStop) {
            pollfd p { FListen, POLLIN, 0 };
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++FAccepted;
            uint8_t buf[300];
            while (!FStop) {
                pollfd q { fd, POLLIN, 0 };
                if (::poll(&q, 1, 20) <= 0)
                    continue;
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                // Zero means the client closed the connection and a negative result is an error;
                // both end this client and go back to accepting.
                if (n <= 0)
                    break;
                // What one recv returned is handed over as one request. Nothing is reassembled,
                // which suits a master that sends a short request and then waits.
                FScript(TBytes(buf, buf + n), fd);
            }
            ::close(fd);
        }
    }

    TScript FScript;
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop { false };
    std::atomic<int> FAccepted { 0 };
    std::thread FThread;
};

// MSG_NOSIGNAL makes a send to a connection the master has already closed return an error instead
// of raising SIGPIPE, which would end the whole test program. The result is ignored because
// scripts may go on sending after the master gives up.
void Send(int fd, const TBytes& bytes)
{
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// The MBAP reply to `request` carrying `pdu`, with the request's transaction id
// changed by `tidDelta`.
TBytes MbapReply(const TBytes& request, const TBytes& pdu, int tidDelta = 0)
{
    // With transaction id 5 and a tidDelta of -1 the reply carries 4, the id of the request
    // before.
    const int tid = (request[0] << 8 | request[1]) + tidDelta;
    // The length field counts the unit id and the PDU: a PDU of 4 bytes gives length 5 and 11
    // bytes in all. Its high byte is fixed at 0, so the PDU must stay below 255 bytes. The request
    // must hold at least 7 bytes, since its unit id is copied from index 6.
    TBytes out = { static_cast<uint8_t>(tid >> 8), static_cast<uint8_t>(tid & 0xFF), 0, 0, 0,
        static_cast<uint8_t>(pdu.size() + 1), request[6] };
    out.insert(out.end(), pdu.begin(), pdu.end());
    return out;
}

// The parameter is the URL prefix that selects the framing, so each TEST_P below runs once per
// transport with the same drive behind it.
class TcpMasterTest : public ::testing::TestWithParam<const char*>
{
protected:
    TcpMasterTest()
        : Slave(5)
        , Server(Slave)
    {
        Slave.DefineRegister(0x1000, 42);
        Slave.DefineRegister(0x1001, 43);
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor. Port 0 asks for a free port, so the master's address is
        // taken from Server.Url() after Listen.
        EXPECT_TRUE(Server.Listen(std::string(GetParam()) + "127.0.0.1:0")) << Server.ErrorText();
        Server.Start();
        Master.SetComParam(Server.Url() + ",9600,N,1");
    }
    // Members are destroyed in reverse order: the master goes first, then the server, then the
    // slave the server answers from. Keep Slave declared before Server.
    TLogCapture LogLines;
    TModbusSlave Slave;
    TSlaveTcpServer Server;
    TKtModbus Master;
};

} // namespace

TEST_P(TcpMasterTest, ReadsAndWritesTheSimulatedDrive)
{
    ASSERT_TRUE(Master.Active());
    uint16_t v = 0;
    EXPECT_EQ(Master.ReadReg4x(5, 0x1000, v), 0);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(Master.WriteReg4x(5, 0x1001, 1234), 0);
    EXPECT_EQ(Slave.Register(0x1001), 1234);
    EXPECT_EQ(Master.ReadReg4x(5, 0x2000, v), 2); // no such register
    EXPECT_EQ(Master.ExceptionCount(), 1);
}

TEST_P(TcpMasterTest, AGatewayThatComesBackIsReconnected)
{
    uint16_t v = 0;
    ASSERT_EQ(Master.ReadReg4x(5, 0x1000, v), 0);
    Server.DropClients();
    // The lost connection is a closed port: the read fails, the next one
    // reconnects by itself.
    int failures = 0;
    // One failed read followed by a good one leaves failures at 1. Three failed reads bring it to
    // 3, which the check below rejects, and the limit keeps a dead connection from looping
    // forever.
    while (Master.ReadReg4x(5, 0x1000, v) != 0 && failures < 3)
        ++failures;
    EXPECT_LE(failures, 2);
    EXPECT_EQ(v, 42);
}

INSTANTIATE_TEST_SUITE_P(Transports, TcpMasterTest, ::testing::Values("tcp://", "rtu+tcp://"));

TEST(TcpMaster, ARefusedConnectionIsAClosedPortWithItsReason)
{
    // A port nobody listens on: bind one and close it again.
    int port = 0;
    {
        // The closing brace destroys the peer and with it the listening socket, so the number in
        // port is one that was free a moment ago.
        TScriptedPeer peer([](const TBytes&, int) {});
        port = peer.Port();
    }
    TLogCapture log;
    TKtModbus master;
    master.SetComParam("tcp://127.0.0.1:" + std::to_string(port) + ",9600,N,1");
    EXPECT_FALSE(master.Active());
    EXPECT_TRUE(log.Contains("Connection refused"));
    uint16_t v = 0;
    EXPECT_EQ(master.ReadReg4x(1, 1, v), mbTimeout);
}

TEST(TcpMaster, RepliesOfOtherTransactionsOrUnitsAreDiscardedNotTaken)
{
    TScriptedPeer peer([](const TBytes& request, int fd) {
        // A late reply to the previous transaction, another unit's reply,
        // then ours split over three segments.
        Send(fd, MbapReply(request, { 3, 2, 0x11, 0x11 }, -1));
        TBytes other = MbapReply(request, { 3, 2, 0x22, 0x22 });
        other[6] = static_cast<uint8_t>(request[6] + 1);
        Send(fd, other);
        const TBytes ours = MbapReply(request, { 3, 2, 0x00, 0x2A });
        // The 11 bytes go out as 4, 4 and 3. The first piece ends inside the 7-byte header, so the
        // master has to collect the header as well as the data from several receives.
        for (size_t i = 0; i < ours.size(); i += 4) {
            Send(fd, TBytes(ours.begin() + i, ours.begin() + std::min(ours.size(), i + 4)));
            ::usleep(2000);
        }
    });
    TLogCapture log;
    TKtModbus master;
    master.SetComParam("tcp://127.0.0.1:" + std::to_string(peer.Port()) + ",9600,N,1");
    uint16_t v = 0;
    EXPECT_EQ(master.ReadReg4x(1, 0x10, v), 0);
    EXPECT_EQ(v, 0x2A);
    // Two, because the reply with the wrong unit id is logged with the same words as the one with
    // the wrong transaction id.
    EXPECT_EQ(log.Count("TKtModbus.ProcessReceive", "Discarded a reply to another transaction"), 2u);
}

TEST(TcpMaster, BadPeersEndTheExchangeWithAnErrorInBoundedTime)
{
    struct {
        const char* what;
        std::function<void(const TBytes&, int)> script;
        int32_t code;
    } cases[] = {
        { "silent", [](const TBytes&, int) {}, mbTimeout },
        { "protocol id 1",
            [](const TBytes& r, int fd) {
                TBytes b = MbapReply(r, { 3, 2, 0, 1 });
                b[3] = 1;
                Send(fd, b);
            },
            mbCrcError },
        { "length 0",
            [](const TBytes& r, int fd) {
                // Length 0 does not even cover the unit id that follows it.
                Send(fd, { r[0], r[1], 0, 0, 0, 0, r[6] });
            },
            mbCrcError },
        { "length 65535",
            [](const TBytes& r, int fd) {
                Send(fd, { r[0], r[1], 0, 0, 0xFF, 0xFF, r[6] });
            },
            mbCrcError },
        { "byte count beyond the length",
            [](const TBytes& r, int fd) {
                // The length of 5 leaves room for two data bytes, while the byte count claims 40.
                Send(fd, MbapReply(r, { 3, 40, 0, 1 }));
            },
            mbCrcError },
        { "closes mid-reply",
            [](const TBytes& r, int fd) {
                const TBytes b = MbapReply(r, { 3, 2, 0, 1 });
                // Five bytes are less than a header, so there is nothing to judge as malformed and
                // the expected result is a timeout.
                Send(fd, TBytes(b.begin(), b.begin() + 5));
                ::shutdown(fd, SHUT_RDWR);
            },
            mbTimeout },
        // Garbage reads as a header with a length no peer may send.
        { "endless garbage",
            [](const TBytes&, int fd) {
                // Each 16-bit header field reads 0x5A5A, so the length is 23130. The sending goes
                // on for at least 800 ms, and the master must not wait for it to end.
                const TBytes junk(256, 0x5A);
                for (int i = 0; i < 400; ++i) {
                    Send(fd, junk);
                    ::usleep(2000);
                }
            },
            mbCrcError },
    };
    // Each case has its own peer and master, so leftover bytes or a closed connection cannot
    // affect the next one.
    for (const auto& c : cases) {
        TScriptedPeer peer(c.script);
        TKtModbus master;
        master.SetComParam("tcp://127.0.0.1:" + std::to_string(peer.Port()) + ",9600,N,1");
        uint16_t v = 0;
        const auto start = std::chrono::steady_clock::now();
        bool ok = true;
        int32_t error = 0;
        EXPECT_EQ(master.ReadReg4x(1, 0x10, ok, error, v), c.code) << c.what;
        EXPECT_FALSE(ok) << c.what;
        const auto ms
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                  .count();
        // One exchange's bound, with room for a loaded machine.
        EXPECT_LT(ms, 4 * master.ExchangeLimit()) << c.what;
    }
}
