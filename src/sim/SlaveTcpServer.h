// Serves a TModbusSlave over TCP: as a Modbus TCP server (MBAP frames, any
// number of clients at once, each on a thread of its own) or as a serial
// device server carrying RTU frames over a raw socket (one client at a
// time, as such servers do). Platform unit: SlaveTcpServerPosix.cpp.
#pragma once

#include "app/PortString.h"
#include "sim/ModbusSlave.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The RTU frame a Modbus TCP request stands for (unit id, PDU, CRC), and the
// PDU of an RTU reply (noise before it and the CRC after it dropped); empty
// when the reply holds no intact frame from `address`.
TSlaveBytes RtuFromPdu(uint8_t unit, const uint8_t* pdu, size_t count);
TSlaveBytes PduFromRtuReply(uint8_t address, const TSlaveBytes& reply);

// The MBAP reply of `slave` to one request (its 7-byte header and its PDU),
// after the slave's delay; false when the unit stays silent or its reply was
// garbled on the gateway's line (nothing to forward).
bool AnswerMbapRequest(
    TModbusSlave& slave, const uint8_t* header, const uint8_t* pdu, size_t pduSize, TSlaveBytes& out);

class TSlaveTcpServer
{
public:
    explicit TSlaveTcpServer(TModbusSlave& slave);
    ~TSlaveTcpServer();
    TSlaveTcpServer(const TSlaveTcpServer&) = delete;
    TSlaveTcpServer& operator=(const TSlaveTcpServer&) = delete;

    // Listens on `url` (tcp://HOST:PORT or rtu+tcp://HOST:PORT; port 0 picks
    // a free one). Returns false with ErrorText() set on failure.
    bool Listen(const std::string& url);
    void Start();
    void Stop();
    // Closes every client connection at once (a gateway that restarts).
    void DropClients();

    // The port listened on (the one picked for port 0).
    int Port() const { return FPort; }
    // The URL a master connects to.
    std::string Url() const;
    const std::string& ErrorText() const { return FError; }
    int Clients() const { return FClients.load(); }

private:
    void AcceptLoop();
    void ServeMbap(int fd);
    void ServeRtu(int fd);

    TModbusSlave& FSlave;
    TPortName FName;
    int FListenFd = -1;
    int FPort = 0;
    std::string FError;
    std::atomic<bool> FStop { false };
    std::atomic<int> FClients { 0 };
    std::thread FAcceptThread;
    std::mutex FMutex;
    std::vector<std::thread> FClientThreads;
    std::vector<int> FClientFds;
};
