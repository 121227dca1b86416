/*
 * Serves the slave on POSIX sockets, with one thread accepting connections and one more thread for
 * each accepted client. Listen must succeed before Start, and since Stop closes the listening
 * socket, a restart needs Listen again. A client thread either exchanges MBAP requests one by one
 * or passes raw RTU bytes to the slave with their timing. Waits for input last at most 50 ms at a
 * time, so that FStop is noticed. FMutex guards the lists of client descriptors and threads, which
 * the accept thread, the client threads and Stop share.
 */
#include "sim/SlaveTcpServer.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

bool SendAll(int fd, const uint8_t* data, size_t count)
{
    while (count > 0) {
        // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE, which ends
        // the process by default.
        const ssize_t n = ::send(fd, data, count, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly `count` bytes; false when the client went or the server stops.
bool ReadExactly(int fd, uint8_t* data, size_t count, const std::atomic<bool>& stop)
{
    while (count > 0) {
        pollfd p { fd, POLLIN, 0 };
        const int rc = ::poll(&p, 1, 50);
        // Tested before the poll result, so a stop wins even when data is waiting.
        if (stop)
            return false;
        if (rc <= 0)
            continue;
        const ssize_t n = ::recv(fd, data, count, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the client closed its side in an orderly way; a partly read block is given
        // up.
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
    // Destroying a std::thread that is still joinable terminates the program, so the threads must
    // be joined here.
    Stop();
}

bool TSlaveTcpServer::Listen(const std::string& url)
{
    // Port 0 asks the system for a free port (tests); masters never use it.
    const bool anyPort = url.size() > 2 && url.compare(url.size() - 2, 2, ":0") == 0;
    try {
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
    // The first address that can be bound ends the search; the server listens on one address only.
    for (addrinfo* a = list; a && FListenFd < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        // Lets a restarted server bind its port while old connections still linger in TIME_WAIT.
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 8) == 0) {
            FListenFd = fd;
            sockaddr_storage bound {};
            socklen_t len = sizeof bound;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
            // Read back from the socket because for port 0 only the system knows the number it
            // picked.
            FPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                                : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        } else {
            // The text is built before close, which could change errno. It may remain after a
            // later address succeeds, so the return value decides, not FError.
            FError = url + ": " + std::strerror(errno);
            ::close(fd);
        }
    }
    ::freeaddrinfo(list);
    return FListenFd >= 0;
}

void TSlaveTcpServer::Start()
{
    if (FListenFd < 0 || FAcceptThread.joinable())
        return;
    FStop = false;
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

void TSlaveTcpServer::DropClients()
{
    // Sockets are only shut down here, which ends the client thread's recv; that thread closes its
    // own descriptor.
    std::lock_guard<std::mutex> lock(FMutex);
    for (int fd : FClientFds)
        ::shutdown(fd, SHUT_RDWR);
}

void TSlaveTcpServer::Stop()
{
    FStop = true;
    // The accept thread goes first, so no client can be added after DropClients has walked the
    // list.
    if (FAcceptThread.joinable())
        FAcceptThread.join();
    DropClients();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // The threads are moved out under the lock but joined without it: each one needs FMutex to
        // remove its descriptor before it ends, so joining under the lock would deadlock.
        threads.swap(FClientThreads);
    }
    for (std::thread& t : threads)
        t.join();
    if (FListenFd >= 0) {
        ::close(FListenFd);
        FListenFd = -1;
    }
}

void TSlaveTcpServer::AcceptLoop()
{
    while (!FStop) {
        pollfd p { FListenFd, POLLIN, 0 };
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // A serial device server has one line: a second client waits until
        // the first has gone (here: is refused at once).
        if (FName.Kind == TTransportKind::RtuOverTcp && FClients.load() > 0) {
            ::close(fd);
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Counted here and not in the client thread, so the next pass of this loop already sees
        // the line as taken.
        ++FClients;
        std::lock_guard<std::mutex> lock(FMutex);
        FClientFds.push_back(fd);
        FClientThreads.emplace_back([this, fd] {
            if (FName.Kind == TTransportKind::ModbusTcp)
                ServeMbap(fd);
            else
                ServeRtu(fd);
            {
                std::lock_guard<std::mutex> l(FMutex);
                // The descriptor leaves the list before it is closed; otherwise DropClients could
                // shut down a new connection that was given the same number.
                FClientFds.erase(std::remove(FClientFds.begin(), FClientFds.end(), fd), FClientFds.end());
            }
            ::close(fd);
            --FClients;
        });
    }
}

void TSlaveTcpServer::ServeMbap(int fd)
{
    uint8_t header[7];
    uint8_t pdu[254];
    while (!FStop) {
        if (!ReadExactly(fd, header, sizeof header, FStop))
            return;
        // The length is big-endian and includes the unit id already read as header[6]: 00 06 means
        // 5 more PDU bytes.
        const size_t length = static_cast<size_t>(header[4] << 8 | header[5]);
        // At least a unit id and a function code are needed; the upper limit of 254 leaves 253 PDU
        // bytes, which fit in `pdu`.
        if (header[2] != 0 || header[3] != 0 || length < 2 || length > 254)
            return; // not Modbus: a gateway drops such a client
        if (!ReadExactly(fd, pdu, length - 1, FStop))
            return;
        TSlaveBytes out;
        if (!AnswerMbapRequest(FSlave, header, pdu, length - 1, out))
            continue; // the unit stays silent: the client times out
        if (!SendAll(fd, out.data(), out.size()))
            return;
    }
}

void TSlaveTcpServer::ServeRtu(int fd)
{
    uint8_t buf[512];
    int64_t lastByte = KtTickCount();
    std::vector<TSlaveReply> replies;
    while (!FStop) {
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        const int64_t now = KtTickCount();
        // The slave gets the pause before each chunk, since TCP delivers bytes without regard to
        // frame limits. The first pause counts from the start of this thread.
        const int64_t gap = now - lastByte;
        lastByte = now;
        replies.clear();
        FSlave.Feed(buf, static_cast<size_t>(n), gap, replies);
        // Once a send fails, further pieces are skipped, and the connection ends after the loop.
        bool ok = true;
        for (const TSlaveReply& r : replies)
            WriteSlaveReply(
                r, [fd, &ok](const uint8_t* bytes, size_t count) { ok = ok && SendAll(fd, bytes, count); });
        if (!ok)
            return;
    }
}
