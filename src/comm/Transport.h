// What carries the master's frames: a serial line, or a TCP connection to a
// serial device server or a Modbus TCP gateway. A transport moves bytes and
// owns the timing of its medium (how long a reply may take, how long one
// exchange may listen at most, the pause the line needs before a reply is
// listened for); the master builds the requests and judges the replies.
#pragma once

#include "app/PortString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TTransport
{
public:
    virtual ~TTransport() = default;

    // Opens the medium; afterwards Connected tells, and ErrorText why not.
    virtual void Open() = 0;
    virtual bool Connected() const = 0;
    // True once the medium went away under an open transport (an unplugged
    // adapter, a closed connection): it stays unusable until reopened.
    virtual bool Broken() const = 0;
    // The last failure as "CODE TEXT" for the log, empty when there was none.
    virtual std::string ErrorText() const = 0;
    virtual void Close() = 0;

    // Discards everything pending in both directions.
    virtual void Purge() = 0;
    virtual void Send(const uint8_t* data, size_t count) = 0;
    // True as soon as at least one byte is waiting; false after timeoutMs.
    virtual bool CanRead(int timeoutMs) = 0;
    // Copies the bytes waiting (at most `capacity`), waiting up to timeoutMs
    // for the first one; returns how many were copied.
    virtual size_t Receive(uint8_t* buffer, size_t capacity, int timeoutMs) = 0;

    // T: how long the master waits for the first byte of a reply, and for
    // each next byte.
    virtual int32_t ReplyTimeout() const = 0;
    // The longest one exchange may listen, however the bytes keep coming.
    virtual int32_t ExchangeLimit() const = 0;
    // The pause after a request before the reply is listened for.
    virtual int32_t SettleMs() const = 0;
    // The serial line's baud rate, or 0 where there is none.
    virtual int32_t Baud() const = 0;
    virtual TTransportKind Kind() const = 0;
};

using TTransportPtr = std::unique_ptr<TTransport>;
