// A TCP connection as a transport: to a Modbus TCP gateway (MBAP frames) or
// to a serial device server that carries RTU frames over a raw socket. The
// connection is made with a bounded wait, without Nagle's delay and with
// keep-alive; a connection the peer closed or lost is a broken transport,
// reopened by the master's next request like a pulled cable put back.
// Platform units: TcpTransportPosix.cpp, TcpTransportWin32.cpp.
#pragma once

#include "comm/Transport.h"

// How long a connection attempt may take before it counts as failed.
constexpr int32_t TcpConnectTimeoutMs = 3000;
// T of a network transport: the gateway's own serial exchange included.
constexpr int32_t TcpReplyTimeoutMs = 500;

std::unique_ptr<TTransport> CreateTcpTransport(const TPortName& port);
