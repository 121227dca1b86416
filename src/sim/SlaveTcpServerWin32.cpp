/*
 * Serves the slave through Winsock, with an accept thread and a thread for each accepted client.
 * Winsock is started on the first Listen that gets past parsing its URL, and Listen must succeed
 * before Start has any effect. Socket handles are stored as int in the shared class and cast back
 * to SOCKET for the calls. Client threads run until the peer goes, the data is not acceptable or
 * FStop is seen, which takes at most 50 ms on an idle socket. Stop joins the accept thread first,
 * then shuts down and joins the clients.
 */
#include "sim/SlaveTcpServer.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>

namespace
{

using TIoCount = int;
// Winsock has no such flag and raises no signal on a broken connection, so 0 keeps the send call
// in its POSIX form.
constexpr int MSG_NOSIGNAL = 0;

bool StartWinsock()
{
    // The startup runs once per process, even when several servers listen from different threads.
    // Its result is kept, so a failure is reported again on later calls and not retried.
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data;
        started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

// Waits with select until the socket is readable: positive when it is, 0 on timeout, negative on
// error. Callers treat the last two alike.
int PollOne(SOCKET fd, int timeoutMs)
{
    // Built anew on each call, because select overwrites the set with its result.
    fd_set r;
    FD_ZERO(&r);
    FD_SET(fd, &r);
    // Split into seconds and microseconds: 50 ms gives 0 and 50000, 1500 ms gives 1 and 500000.
    timeval tv { timeoutMs / 1000, (timeoutMs % 1000) * 1000 };
    // Windows ignores the first argument, which elsewhere is the highest descriptor plus one.
    return ::select(0, &r, nullptr, nullptr, &tv);
}

bool SendAll(SOCKET fd, const uint8_t* data, size_t count)
{
    while (count > 0) {
        const TIoCount n
            = ::send(fd, reinterpret_cast<const char*>(data), static_cast<int>(count), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        // send may accept fewer bytes than offered: 12 offered and 8 taken leaves 4 for the next
        // pass.
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly `count` bytes; false when the client went or the server stops.
bool ReadExactly(SOCKET fd, uint8_t* data, size_t count, const std::atomic<bool>& stop)
{
    while (count > 0) {
        const int rc = PollOne(fd, 50);
        if (stop)
            return false;
        // A timeout only leads to another wait, so a slow client is not dropped in the middle of a
        // block.
        if (rc <= 0)
            continue;
        const TIoCount n = ::recv(fd, reinterpret_cast<char*>(data), static_cast<int>(count), 0);
        if (n <= 0)
            return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

TSlaveTcpServer::TSlaveTcpServer(TModbusSlave& slave)
    : FSlave(slave)
{
}

TSlaveTcpServer::~TSlaveTcpServer()
{
    Stop();
}

bool TSlaveTcpServer::Listen(const std::string& url)
{
    // Port 0 asks the system for a free port (tests); masters never use it.
    const bool anyPort = url.size() > 2 && url.compare(url.size() - 2, 2, ":0") == 0;
    try {
        // The placeholder port 1 only gets the text through the parser; anyPort makes `service`
        // "0" further down.
        FName = ParsePortName(anyPort ? url.substr(0, url.size() - 2) + ":1" : url);
    } catch (const std::exception& e) {
        FError = e.what();
        return false;
    }
    if (FName.Kind == TTransportKind::Serial) {
        FError = "\"" + url + "\" is no network address (tcp://HOST:PORT or rtu+tcp://HOST:PORT)";
        return false;
    }
    const std::string service = anyPort ? "0" : std::to_string(FName.TcpPort);
    // Has to come before getaddrinfo, which fails until WSAStartup has run.
    if (!StartWinsock()) {
        FError = "Winsock is not available";
        return false;
    }
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(FName.Host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
        FError = "cannot resolve " + FName.Host + ": " + ::gai_strerror(rc);
        return false;
    }
    // Resolved addresses of either family are tried in order until one of them listens.
    for (addrinfo* a = list; a && FListenFd < 0; a = a->ai_next) {
        const SOCKET fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd == INVALID_SOCKET)
            continue;
        if (::bind(fd, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0 && ::listen(fd, 8) == 0) {
            FListenFd = static_cast<int>(fd);
            sockaddr_storage bound {};
            int len = sizeof bound;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
            FPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                                : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        } else {
            // Winsock reports errors through WSAGetLastError, not errno; it is read before
            // closesocket can replace it.
            FError = url + ": error " + std::to_string(::WSAGetLastError());
            ::closesocket(fd);
        }
    }
    ::freeaddrinfo(list);
    return FListenFd >= 0;
}

void TSlaveTcpServer::Start()
{
    // Does nothing without a listening socket or when the accept thread already exists, since
    // assigning to a joinable std::thread would terminate the program.
    if (FListenFd < 0 || FAcceptThread.joinable())
        return;
    FStop = false;
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

void TSlaveTcpServer::DropClients()
{
    // The lock keeps client threads from removing and closing their sockets while the list is
    // walked.
    std::lock_guard<std::mutex> lock(FMutex);
    for (int fd : FClientFds)
        ::shutdown(static_cast<SOCKET>(fd), SD_BOTH);
}

void TSlaveTcpServer::Stop()
{
    FStop = true;
    if (FAcceptThread.joinable())
        FAcceptThread.join();
    // Wakes clients waiting for data, so the joins below need not wait for them to send something.
    DropClients();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // Client threads take FMutex on their way out, so they are joined only after this lock is
        // released.
        threads.swap(FClientThreads);
    }
    for (std::thread& t : threads)
        t.join();
    if (FListenFd >= 0) {
        ::closesocket(static_cast<SOCKET>(FListenFd));
        FListenFd = -1;
    }
}

void TSlaveTcpServer::AcceptLoop()
{
    while (!FStop) {
        if (PollOne(static_cast<SOCKET>(FListenFd), 50) <= 0)
            continue;
        const SOCKET s = ::accept(static_cast<SOCKET>(FListenFd), nullptr, nullptr);
        if (s == INVALID_SOCKET)
            continue;
        const int fd = static_cast<int>(s);
        // A serial device server has one line: a second client waits until
        // the first has gone (here: is refused at once).
        if (FName.Kind == TTransportKind::RtuOverTcp && FClients.load() > 0) {
            ::closesocket(s);
            continue;
        }
        BOOL one = TRUE;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        ++FClients;
        // Held until both lists are filled, so even a client that ends at once removes its socket
        // only after its thread is recorded.
        std::lock_guard<std::mutex> lock(FMutex);
        FClientFds.push_back(fd);
        FClientThreads.emplace_back([this, fd] {
            if (FName.Kind == TTransportKind::ModbusTcp)
                ServeMbap(fd);
            else
                ServeRtu(fd);
            {
                std::lock_guard<std::mutex> l(FMutex);
                // Removed before closesocket, because Windows may reuse the handle value for a new
                // connection.
                FClientFds.erase(std::remove(FClientFds.begin(), FClientFds.end(), fd), FClientFds.end());
            }
            ::closesocket(static_cast<SOCKET>(fd));
            // Comes last, so a new RTU client is refused until the old socket is closed.
            --FClients;
        });
    }
}

void TSlaveTcpServer::ServeMbap(int fd)
{
    uint8_t header[7];
    uint8_t pdu[254];
    while (!FStop) {
        if (!ReadExactly(static_cast<SOCKET>(fd), header, sizeof header, FStop))
            return;
        const size_t length = static_cast<size_t>(header[4] << 8 | header[5]);
        // The protocol id must be 0. The length limits keep the read below between 1 and 253
        // bytes, inside the 254-byte buffer.
        if (header[2] != 0 || header[3] != 0 || length < 2 || length > 254)
            return; // not Modbus: a gateway drops such a client
        if (!ReadExactly(static_cast<SOCKET>(fd), pdu, length - 1, FStop))
            return;
        TSlaveBytes out;
        if (!AnswerMbapRequest(FSlave, header, pdu, length - 1, out))
            continue; // the unit stays silent: the client times out
        if (!SendAll(static_cast<SOCKET>(fd), out.data(), out.size()))
            return;
    }
}

void TSlaveTcpServer::ServeRtu(int fd)
{
    uint8_t buf[512];
    int64_t lastByte = KtTickCount();
    std::vector<TSlaveReply> replies;
    while (!FStop) {
        if (PollOne(static_cast<SOCKET>(fd), 50) <= 0)
            continue;
        const TIoCount n = ::recv(static_cast<SOCKET>(fd), reinterpret_cast<char*>(buf), sizeof buf, 0);
        if (n <= 0)
            return;
        const int64_t now = KtTickCount();
        // Time since the previous chunk, which is passed to the slave along with the bytes.
        const int64_t gap = now - lastByte;
        lastByte = now;
        replies.clear();
        FSlave.Feed(buf, static_cast<size_t>(n), gap, replies);
        bool ok = true;
        for (const TSlaveReply& r : replies)
            WriteSlaveReply(r, [fd, &ok](const uint8_t* bytes, size_t count) {
                // The && skips SendAll after a failure, so no later piece follows a lost one.
                ok = ok && SendAll(static_cast<SOCKET>(fd), bytes, count);
            });
        if (!ok)
            return;
    }
}
