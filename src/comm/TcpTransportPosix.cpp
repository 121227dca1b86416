/*
 * Carries bytes over a non-blocking TCP socket, with poll doing the waiting so that each wait has
 * a limit. Open resolves the host and tries its addresses in turn until one connects. A failure
 * during traffic goes through Lost, which marks the transport broken but leaves the descriptor
 * open; reading and sending then stop until Open starts afresh. FError and FErrorDesc hold the
 * last failure for ErrorText.
 */
#include "comm/TcpTransport.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

class TPosixTcpTransport : public TTransport
{
public:
    explicit TPosixTcpTransport(const TPortName& port)
        : FPort(port)
    {
    }
    ~TPosixTcpTransport() override { Close(); }

    void Open() override
    {
        Close();
        FBroken = false;
        FError = 0;
        FErrorDesc.clear();
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const std::string service = IntToStr(FPort.TcpPort);
        const int rc = ::getaddrinfo(FPort.Host.c_str(), service.c_str(), &hints, &list);
        if (rc != 0) {
            // Resolver codes are not errno values, so a fixed errno stands in and the text carries
            // the resolver's own message.
            FError = EHOSTUNREACH;
            FErrorDesc = std::string("cannot resolve ") + FPort.Host + ": " + ::gai_strerror(rc);
            return;
        }
        // Connect sets FFd on success, which ends the loop. If no address answers, the error of
        // the last one tried remains.
        for (addrinfo* a = list; a && FFd < 0; a = a->ai_next)
            Connect(*a);
        ::freeaddrinfo(list);
    }

    bool Connected() const override { return FFd >= 0; }
    bool Broken() const override { return FBroken; }
    std::string ErrorText() const override
    {
        if (FError == 0)
            return std::string();
        // A failed Connect leaves only the number, so the system's text is used; resolving and
        // Lost supply their own.
        return IntToStr(FError) + " " + (FErrorDesc.empty() ? std::strerror(FError) : FErrorDesc);
    }

    void Close() override
    {
        if (FFd >= 0) {
            ::close(FFd);
            FFd = -1;
        }
    }

    void Purge() override
    {
        if (FFd < 0)
            return;
        uint8_t scratch[512];
        for (;;) {
            // Reads until the socket has nothing more to give. Zero bytes is the peer's orderly
            // close, not an empty buffer, and so breaks the transport.
            const ssize_t n = ::recv(FFd, scratch, sizeof scratch, MSG_DONTWAIT);
            if (n > 0)
                continue;
            if (n == 0)
                Lost(ECONNRESET);
            break;
        }
    }

    void Send(const uint8_t* data, size_t count) override
    {
        size_t sent = 0;
        // One deadline of 500 ms for the whole buffer, not for each piece. If the socket still
        // takes nothing after it, the connection counts as lost.
        const int64_t limit = KtTickCount() + TcpReplyTimeoutMs;
        while (FFd >= 0 && sent < count && !FBroken) {
            // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise
            // SIGPIPE, which ends the process by default; with it the call fails with EPIPE.
            const ssize_t n = ::send(FFd, data + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && KtTickCount() < limit) {
                pollfd p { FFd, POLLOUT, 0 };
                ::poll(&p, 1, 10);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            Lost(n < 0 ? errno : ECONNRESET);
        }
    }

    bool CanRead(int timeoutMs) override
    {
        if (FFd < 0 || FBroken)
            return false;
        pollfd p { FFd, POLLIN, 0 };
        // A negative time-out becomes 0, because poll would take it as a wait without end.
        const int rc = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
        // A hang-up or error is "readable": Receive then finds it out.
        return rc > 0;
    }

    // A result of 0 means either that nothing came in time or that the connection is gone; Broken
    // tells the two apart.
    size_t Receive(uint8_t* buffer, size_t capacity, int timeoutMs) override
    {
        if (FFd < 0 || FBroken)
            return 0;
        if (!CanRead(timeoutMs))
            return 0;
        const ssize_t n = ::recv(FFd, buffer, capacity, MSG_DONTWAIT);
        if (n > 0)
            return static_cast<size_t>(n);
        if (n == 0)
            Lost(ECONNRESET); // the peer closed the connection
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            Lost(errno);
        return 0;
    }

    int32_t ReplyTimeout() const override { return TcpReplyTimeoutMs; }
    int32_t ExchangeLimit() const override { return 2 * TcpReplyTimeoutMs + 100; }
    // The peer answers when it has the reply; nothing on our side needs a pause.
    int32_t SettleMs() const override { return 0; }
    int32_t Baud() const override { return 0; }
    TTransportKind Kind() const override { return FPort.Kind; }

private:
    void Connect(const addrinfo& a)
    {
        // Non-blocking from the start, so connect returns EINPROGRESS and the wait can be limited
        // below.
        const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol);
        if (fd < 0) {
            FError = errno;
            return;
        }
        int rc = ::connect(fd, a.ai_addr, a.ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            // Bounded: a gateway that does not answer must not freeze the caller.
            pollfd p { fd, POLLOUT, 0 };
            // The limit holds for each address: a host with two silent ones can keep Open busy for
            // 6 seconds.
            rc = ::poll(&p, 1, TcpConnectTimeoutMs);
            if (rc == 0) {
                errno = ETIMEDOUT;
                rc = -1;
            } else if (rc > 0) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                // The socket turns writable when the attempt fails as well, so SO_ERROR decides.
                // Its value goes into errno, where the failure branch below looks for every kind
                // of error.
                errno = err;
                rc = err == 0 ? 0 : -1;
            }
        }
        if (rc != 0) {
            // Saved before close, which may change errno.
            FError = errno;
            ::close(fd);
            return;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        FFd = fd;
        FError = 0;
        FErrorDesc.clear();
    }

    // FFd stays open, so Connected remains true after a loss; callers must ask Broken too.
    void Lost(int err)
    {
        FBroken = true;
        FError = err;
        FErrorDesc = "connection lost: " + std::string(std::strerror(err));
    }

    TPortName FPort;
    int FFd = -1;
    bool FBroken = false;
    int FError = 0;
    std::string FErrorDesc;
};

} // namespace

std::unique_ptr<TTransport> CreateTcpTransport(const TPortName& port)
{
    return std::make_unique<TPosixTcpTransport>(port);
}
