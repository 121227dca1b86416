/*
 * Carries bytes over a non-blocking Winsock socket, with select doing the waiting so that each
 * wait has a limit. Open starts Winsock if needed, resolves the host and tries its addresses in
 * turn until Connect stores a socket. A failure during traffic goes through Lost, which marks the
 * transport broken but keeps the socket until Close; CanRead then reports false, and Purge and
 * Receive rely on that. Open clears the broken state and the old error.
 */
#include "comm/TcpTransport.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

namespace
{

// Starts Winsock once for all transports; later calls return the stored result, a failure
// included. call_once makes simultaneous callers wait until the result is there.
bool StartWinsock()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data;
        started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

std::string WinsockText(int err)
{
    char* text = nullptr;
    ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(err), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // The pointer stays null when the system has no message for the code, and the text is then
    // empty.
    std::string s = text ? text : "";
    if (text)
        ::LocalFree(text);
    // System messages end in a full stop and a line break; without them the text fits into a
    // longer line.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.'))
        s.pop_back();
    return s;
}

class TWinTcpTransport : public TTransport
{
public:
    explicit TWinTcpTransport(const TPortName& port)
        : FPort(port)
    {
    }
    ~TWinTcpTransport() override { Close(); }

    void Open() override
    {
        Close();
        FBroken = false;
        FError = 0;
        FErrorDesc.clear();
        if (!StartWinsock()) {
            FError = WSASYSNOTREADY;
            return;
        }
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const std::string service = IntToStr(FPort.TcpPort);
        if (::getaddrinfo(FPort.Host.c_str(), service.c_str(), &hints, &list) != 0) {
            FError = ::WSAGetLastError();
            FErrorDesc = "cannot resolve " + FPort.Host;
            return;
        }
        // Connect sets FSocket on success, which ends the loop. If no address answers, the error
        // of the last one tried remains.
        for (addrinfo* a = list; a && FSocket == INVALID_SOCKET; a = a->ai_next)
            Connect(*a);
        ::freeaddrinfo(list);
    }

    bool Connected() const override { return FSocket != INVALID_SOCKET; }
    bool Broken() const override { return FBroken; }
    std::string ErrorText() const override
    {
        if (FError == 0)
            return std::string();
        return IntToStr(FError) + " " + (FErrorDesc.empty() ? WinsockText(FError) : FErrorDesc);
    }

    void Close() override
    {
        if (FSocket != INVALID_SOCKET) {
            ::closesocket(FSocket);
            FSocket = INVALID_SOCKET;
        }
    }

    void Purge() override
    {
        char scratch[512];
        // CanRead(0) ends the loop once nothing is waiting, and also after Lost, since it refuses
        // a broken transport.
        while (FSocket != INVALID_SOCKET && CanRead(0)) {
            const int n = ::recv(FSocket, scratch, sizeof scratch, 0);
            if (n <= 0) {
                if (n == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK)
                    Lost(n == 0 ? WSAECONNRESET : ::WSAGetLastError());
                break;
            }
        }
    }

    void Send(const uint8_t* data, size_t count) override
    {
        size_t sent = 0;
        // One deadline of 500 ms for the whole buffer, however many pieces it is sent in.
        const int64_t limit = KtTickCount() + TcpReplyTimeoutMs;
        while (FSocket != INVALID_SOCKET && sent < count && !FBroken) {
            const int n = ::send(
                FSocket, reinterpret_cast<const char*>(data) + sent, static_cast<int>(count - sent), 0);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            const int err = ::WSAGetLastError();
            // A full send buffer is waited out in steps of 10 ms. After the deadline the same code
            // falls through to Lost and breaks the transport.
            if (err == WSAEWOULDBLOCK && KtTickCount() < limit) {
                fd_set w;
                FD_ZERO(&w);
                FD_SET(FSocket, &w);
                timeval tv { 0, 10000 };
                ::select(0, nullptr, &w, nullptr, &tv);
                continue;
            }
            Lost(err);
        }
    }

    bool CanRead(int timeoutMs) override
    {
        if (FSocket == INVALID_SOCKET || FBroken)
            return false;
        fd_set r;
        FD_ZERO(&r);
        FD_SET(FSocket, &r);
        const int ms = timeoutMs < 0 ? 0 : timeoutMs;
        // Split into seconds and microseconds: 2500 ms gives 2 and 500000. The first argument of
        // select is ignored on Windows, hence 0.
        timeval tv { ms / 1000, (ms % 1000) * 1000 };
        // A closed connection also counts as readable; the recv that follows finds it out.
        return ::select(0, &r, nullptr, nullptr, &tv) > 0;
    }

    size_t Receive(uint8_t* buffer, size_t capacity, int timeoutMs) override
    {
        // Covers a missing or broken socket as well, so recv is reached only with a usable one.
        if (!CanRead(timeoutMs))
            return 0;
        const int n = ::recv(FSocket, reinterpret_cast<char*>(buffer), static_cast<int>(capacity), 0);
        if (n > 0)
            return static_cast<size_t>(n);
        const int err = n == 0 ? WSAECONNRESET : ::WSAGetLastError();
        // WSAEWOULDBLOCK only means that there was nothing to read after all; any other code ends
        // the connection.
        if (err != WSAEWOULDBLOCK)
            Lost(err);
        return 0;
    }

    int32_t ReplyTimeout() const override { return TcpReplyTimeoutMs; }
    int32_t ExchangeLimit() const override { return 2 * TcpReplyTimeoutMs + 100; }
    int32_t SettleMs() const override { return 0; }
    int32_t Baud() const override { return 0; }
    TTransportKind Kind() const override { return FPort.Kind; }

private:
    void Connect(const addrinfo& a)
    {
        SOCKET s = ::socket(a.ai_family, a.ai_socktype, a.ai_protocol);
        if (s == INVALID_SOCKET) {
            FError = ::WSAGetLastError();
            return;
        }
        // Set before connect, which then returns WSAEWOULDBLOCK instead of waiting. The mode stays
        // on, so later send and recv calls do not block either.
        u_long nonBlocking = 1;
        ::ioctlsocket(s, FIONBIO, &nonBlocking);
        int rc = ::connect(s, a.ai_addr, static_cast<int>(a.ai_addrlen));
        // From here on err alone decides the outcome; rc is reused for select.
        int err = rc == 0 ? 0 : ::WSAGetLastError();
        if (rc != 0 && err == WSAEWOULDBLOCK) {
            fd_set w, e;
            FD_ZERO(&w);
            FD_ZERO(&e);
            FD_SET(s, &w);
            // Winsock reports a failed attempt in the exception set, not the write set. Without it
            // a refused connection would look like a time-out after the full 3 seconds.
            FD_SET(s, &e);
            timeval tv { TcpConnectTimeoutMs / 1000, (TcpConnectTimeoutMs % 1000) * 1000 };
            rc = ::select(0, nullptr, &w, &e, &tv);
            if (rc == 0) {
                err = WSAETIMEDOUT;
            } else if (rc > 0 && FD_ISSET(s, &w)) {
                err = 0;
            } else {
                int soErr = 0;
                int len = sizeof soErr;
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soErr), &len);
                // The fallback code keeps err from being 0 here, which would pass for success
                // below.
                err = soErr ? soErr : WSAECONNREFUSED;
            }
        }
        if (err != 0) {
            FError = err;
            ::closesocket(s);
            return;
        }
        BOOL one = TRUE;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&one), sizeof one);
        FSocket = s;
        // An earlier address may have failed and left its error behind.
        FError = 0;
        FErrorDesc.clear();
    }

    // The socket is not closed here, so Connected stays true; Broken is what shows the loss.
    void Lost(int err)
    {
        FBroken = true;
        FError = err;
        FErrorDesc = "connection lost: " + WinsockText(err);
    }

    TPortName FPort;
    SOCKET FSocket = INVALID_SOCKET;
    bool FBroken = false;
    int FError = 0;
    std::string FErrorDesc;
};

} // namespace

std::unique_ptr<TTransport> CreateTcpTransport(const TPortName& port)
{
    return std::make_unique<TWinTcpTransport>(port);
}
