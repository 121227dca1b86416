#include "comm/KtModbus.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"

#include <algorithm>
#include <cstring>

std::recursive_mutex& ModbusLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::string ModbusExceptionText(int32_t code)
{
    static const char* const kNames[8] = {
        " ILLEGAL FUNCTION",
        " ILLEGAL DATA ADDRESS",
        " ILLEGAL DATA VALUE",
        " SLAVE DEVICE FAILURE",
        " ACKNOWLEDGE",
        " SLAVE DEVICE BUSY",
        " NEGATIVE ACKNOWLEDGE",
        " MEMORY PARITY ERROR",
    };
    return code >= 1 && code <= 8 ? kNames[code - 1] : "";
}

uint16_t UpdateCRC(uint16_t crc, uint8_t b)
{
    crc ^= b;
    for (int i = 0; i < 8; ++i)
        crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    return crc;
}

uint16_t ModbusCRC(const uint8_t* data, size_t count)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i)
        crc = UpdateCRC(crc, data[i]);
    return crc;
}

TKtModbus::TKtModbus(TSerialPortFactory factory)
    : FFactory(std::move(factory))
{
    if (!FFactory)
        FFactory = CreatePlatformSerialPort;
    Log("TKtModbus.Create", "");
}

TKtModbus::~TKtModbus()
{
    Log("TKtModbus.Destroy", "");
    Close();
    Log("TKtModbus.Destroy Done", "");
}

void TKtModbus::Wait(int ms)
{
    KtSleep(ms);
}

std::string TKtModbus::ComParam() const
{
    std::lock_guard<std::mutex> lock(FComParamMutex);
    return FComParam;
}

int32_t TKtModbus::ReplyTimeout() const
{
    // Open never keeps a baud rate below 1, so this cannot divide by zero.
    return 640000 / (FBaud > 0 ? FBaud : 1) + 100;
}

void TKtModbus::SetComParam(const std::string& s)
{
    std::lock_guard<std::recursive_mutex> lock(ModbusLock());
    if (s == FComParam)
        return;
    Log("TKtModbus.SetComParam ", s);
    {
        std::lock_guard<std::mutex> paramLock(FComParamMutex);
        FComParam = s;
    }
    Open();
}

namespace
{

TStopBits StopBitsFromText(const std::string& s)
{
    if (s == "1.5")
        return TStopBits::OneAndHalf;
    if (s == "2")
        return TStopBits::Two;
    return TStopBits::One;
}

} // namespace

void TKtModbus::Open()
{
    Log("TKtModbus.Open", "");
    std::lock_guard<std::recursive_mutex> lock(ModbusLock());
    try {
        const std::vector<std::string> fields = SplitString(FComParam, ',');
        if (fields.size() < 4)
            throw EConvertError(
                "\"" + FComParam + "\" is not a port parameter string (port,baud,parity,stopbits)");
        const std::string portName = fields[0];
        const int32_t baud = StrToInt(fields[1]);
        // A rate of 0 or below would divide by zero in the reply time-out and
        // means nothing to a UART: refuse the string instead of opening.
        if (baud <= 0)
            throw EConvertError("Invalid baud rate " + fields[1]);
        FBaud = baud;
        const char parity = fields[2].empty() ? 'N' : fields[2][0];
        const TStopBits stopBits = StopBitsFromText(fields[3]);
        if (FSerial) {
            Log("TKtModbus.Open", "Close before Open");
            Close();
        }
        std::unique_ptr<TSerialPort> port = FFactory();
        port->Connect(portName);
        if (port->Connected()) {
            port->Config(FBaud, 8, parity, stopBits, false, false);
        }
        if (port->Connected()) {
            port->SetRTS(false);
            port->SetDTR(true);
            FSerial = std::move(port);
            Log("TKtModbus port active ", portName);
        } else {
            // Not found, or found but the rate or format refused (the port
            // layer then closes it): either way the line is not usable.
            if (port->LastError() != 0)
                Log("TKtModbus.Open",
                    "Port error " + IntToStr(port->LastError()) + " " + port->LastErrorDesc());
            Log("TKtModbus.Open", "port is not open");
            port->Close();
        }
    } catch (const std::exception& e) {
        LogCaught("TKtModbus.Open", e);
    }
    NoteState();
}

void TKtModbus::Close()
{
    std::lock_guard<std::recursive_mutex> lock(ModbusLock());
    try {
        if (FSerial) {
            Log("TKtModbus.Close", "");
            FSerial->Close();
            FSerial.reset();
        }
    } catch (const std::exception& e) {
        FSerial.reset();
        LogCaught("TKtModbus.Close", e);
    }
    FActiveState = false;
}

bool TKtModbus::Active()
{
    std::lock_guard<std::recursive_mutex> lock(ModbusLock());
    try {
        return NoteState();
    } catch (const std::exception& e) {
        LogCaught("TKtModbus.Active", e);
        FActiveState = false;
        return false;
    }
}

bool TKtModbus::NoteState()
{
    const bool active = FSerial && FSerial->Connected() && !PortBroken();
    FActiveState = active;
    return active;
}

bool TKtModbus::PortBroken() const
{
    const int err = FSerial ? FSerial->LastError() : 0;
    return err >= 5 && err <= 10;
}

bool TKtModbus::CheckActive()
{
    std::lock_guard<std::recursive_mutex> lock(ModbusLock());
    if (!Active()) {
        Log("TKtModbus.CheckActive", "port not Active");
        Wait(100);
        Open();
    }
    return Active();
}

void TKtModbus::PutTxByte(uint8_t b)
{
    if (FTxCount < sizeof FTxBuf)
        FTxBuf[FTxCount++] = b;
    FTxCRC = UpdateCRC(FTxCRC, b);
}

void TKtModbus::ClearRxBuffer()
{
    FRxCount = 0;
    std::memset(FRxBuf, 0, sizeof FRxBuf);
}

bool TKtModbus::ProcessRxByte(uint8_t slave, uint8_t b)
{
    if (FRxCount == 0) {
        // Bytes before the slave address are noise from the line.
        FRxCRC = 0xFFFF;
        if (b == slave)
            FRxBuf[FRxCount++] = b;
        return false;
    }
    if (FRxCount >= static_cast<int32_t>(sizeof FRxBuf)) {
        FRxCount = 0;
        FRxCRC = 0xFFFF;
        return false;
    }
    FRxBuf[FRxCount++] = b;
    const uint8_t f = FRxBuf[1];
    if (f & 0x80)
        return FRxCount == 5;
    if (f == 6)
        return FRxCount > 7;
    if (f == 3)
        return FRxCount > 3 && FRxBuf[2] + 5 == FRxCount;
    FRxCount = 0;
    FRxCRC = 0xFFFF;
    return false;
}

bool TKtModbus::CheckRxCRC() const
{
    if (FRxCount < 4)
        return false;
    const uint16_t crc = ModbusCRC(FRxBuf, static_cast<size_t>(FRxCount - 2));
    return crc == FRxBuf[FRxCount - 2] + 256 * FRxBuf[FRxCount - 1];
}

bool TKtModbus::IsAnswerTo(uint8_t function) const
{
    const uint8_t f = FRxBuf[1];
    if (f == (function | 0x80))
        return FRxBuf[2] != 0; // there is no exception code 0
    if (f != function)
        return false; // an echo of a write answering a read, or the reverse
    // One register was asked for: two data bytes, nothing else.
    return function != 3 || FRxBuf[2] == 2;
}

int32_t TKtModbus::ExchangeLimit() const
{
    // The reply time-out twice plus the time the longest frame a slave can
    // send (3 + 255 + 2 bytes) takes on the line.
    return 2 * ReplyTimeout() + 2600000 / (FBaud > 0 ? FBaud : 1);
}

void TKtModbus::RejectFrame(const std::string& why)
{
    FErrorCode = mbCrcError;
    Log("TKtModbus.ProcessReceive", "ErrorCode := " + IntToStr(mbCrcError) + why);
    std::string dump = "RX =";
    for (int32_t k = 0; k < FRxCount; ++k)
        dump += " " + IntToHex(FRxBuf[k], 2);
    Log("TKtModbus.ProcessReceive", dump);
    ++FCrcErrorCount;
}

void TKtModbus::ProcessReceive(uint8_t slave, uint8_t function, uint16_t /*reg*/)
{
    if (!FSerial) {
        Log("TKtModbus.ProcessReceive", "Error : port closed");
        return;
    }
    try {
        Wait(10);
        FErrorCode = 0;
        const int32_t t = ReplyTimeout();
        const int64_t start = KtTickCount();
        int64_t deadline = start + t;
        // Each byte renews the deadline, so a line that never stops talking
        // (a second master, a device streaming text) would hold the line's
        // lock for ever: one exchange ends at this limit whatever arrives.
        const int64_t limit = start + ExchangeLimit();
        FRxCount = 0;
        FRxCRC = 0xFFFF;
        uint8_t chunk[1024];
        // Waiting is bounded by the deadline itself, so a gap longer than T
        // always ends the exchange however the waits fall.
        auto remaining = [&deadline, limit] {
            const int64_t left = std::min(deadline, limit) - KtTickCount();
            return static_cast<int>(left > 0 ? left : 0);
        };
        bool overrun = false;
        while (KtTickCount() < deadline) {
            if (KtTickCount() >= limit) {
                overrun = true;
                break;
            }
            while (FSerial->CanRead(remaining())) {
                const size_t n = FSerial->RecvAvailable(chunk, sizeof chunk, remaining());
                // "Readable" with nothing to read (EAGAIN, a driver quirk):
                // wait below instead of spinning on the port.
                if (n == 0)
                    break;
                deadline = KtTickCount() + t;
                for (size_t i = 0; i < n; ++i) {
                    if (!ProcessRxByte(slave, chunk[i]))
                        continue;
                    // A complete frame; anything after it in this chunk is ignored.
                    if (!CheckRxCRC()) {
                        RejectFrame("");
                    } else if (!IsAnswerTo(function)) {
                        // Intact but not an answer to this request: never a value.
                        RejectFrame(" (not a reply to function " + IntToStr(function) + ")");
                    } else if (FRxBuf[1] & 0x80) {
                        FErrorCode = FRxBuf[2];
                        ++FExceptionCount;
                    } else {
                        FErrorCode = 0;
                    }
                    return;
                }
                if (KtTickCount() >= limit)
                    break;
            }
            // A port that went away (unplugged adapter, closed pseudo-terminal)
            // keeps reporting "readable"; waiting on it would only spin.
            if (PortBroken())
                break;
            Wait(10);
        }
        if (overrun)
            Log("TKtModbus.ProcessReceive",
                "Error : no reply frame in " + IntToStr(ExchangeLimit()) + " ms of traffic on the line");
        FErrorCode = mbTimeout;
        ++FTimeoutCount;
    } catch (const std::exception& e) {
        LogCaught("TKtModbus.ProcessReceive", e);
        FErrorCode = mbTimeout;
        ++FTimeoutCount;
    }
}

void TKtModbus::CountRequest()
{
    if (++FRequestCount > 300) {
        // Halving keeps the ratios following the recent traffic.
        FRequestCount = FRequestCount / 2;
        FRetryCount = FRetryCount / 2;
        FExceptionCount = FExceptionCount / 2;
        FTimeoutCount = FTimeoutCount / 2;
        FCrcErrorCount = FCrcErrorCount / 2;
    }
}

void TKtModbus::SendTx()
{
    FSerial->SendBuffer(FTxBuf, FTxCount);
}

bool TKtModbus::RefuseBroadcast(uint8_t slave, const char* source)
{
    if (IsSlaveAddress(slave))
        return false;
    // Every drive on the line obeys address 0 and none answers it: nothing
    // in this program has a reason to use it.
    FErrorCode = mbTimeout;
    Log(source, "Error : address 0 is the broadcast address");
    return true;
}

int32_t TKtModbus::ReadReg4x(uint8_t slave, uint16_t reg, bool& ok, int32_t& error, uint16_t& value)
{
    std::lock_guard<std::recursive_mutex> lock(ModbusLock());
    if (RefuseBroadcast(slave, "TKtModbus.ReadReg4x")) {
        ok = false;
        error = mbTimeout;
        return mbTimeout;
    }
    if (!CheckActive()) {
        FErrorCode = mbTimeout;
        error = mbTimeout;
        ok = false;
        Log("TKtModbus.ReadReg4x", "Error : port is not open");
        return mbTimeout;
    }
    bool done = false;
    try {
        for (int attempt = 0; attempt < 15 && !done; ++attempt) {
            FSerial->Purge();
            ClearRxBuffer();
            FTxCount = 0;
            FTxCRC = 0xFFFF;
            PutTxByte(slave);
            PutTxByte(3);
            PutTxByte(static_cast<uint8_t>(reg >> 8));
            PutTxByte(static_cast<uint8_t>(reg & 0xFF));
            PutTxByte(0);
            PutTxByte(1);
            const uint16_t crc = FTxCRC;
            PutTxByte(static_cast<uint8_t>(crc & 0xFF));
            PutTxByte(static_cast<uint8_t>(crc >> 8));
            SendTx();
            ProcessReceive(slave, 3, reg);
            const int32_t code = FErrorCode;
            if (code == 0) {
                value = static_cast<uint16_t>(FRxBuf[3] * 256 + FRxBuf[4]);
                ok = true;
                error = 0;
                done = true;
            } else {
                ok = false;
                error = code;
                if (code == 5 || code == 6)
                    Wait(50);
                else
                    done = true;
            }
            CountRequest();
            if (!done) {
                Wait(10);
                ++FRetryCount;
            }
        }
    } catch (const std::exception& e) {
        LogCaught("TKtModbus.ReadReg4x", e);
        FErrorCode = mbTimeout;
        ok = false;
        error = mbTimeout;
    }
    NoteState(); // an exchange may have found the port gone
    return FErrorCode;
}

int32_t TKtModbus::ReadReg4x(uint8_t slave, uint16_t reg, uint16_t& value)
{
    bool ok = false;
    int32_t error = 0;
    return ReadReg4x(slave, reg, ok, error, value);
}

int32_t TKtModbus::WriteReg4x(uint8_t slave, uint16_t reg, uint16_t value)
{
    std::lock_guard<std::recursive_mutex> lock(ModbusLock());
    if (RefuseBroadcast(slave, "TKtModbus.WriteReg4x"))
        return mbTimeout;
    if (!CheckActive()) {
        FErrorCode = mbTimeout;
        return mbTimeout;
    }
    try {
        bool done = false;
        for (int attempt = 0; attempt < 15 && !done; ++attempt) {
            FSerial->Purge();
            ClearRxBuffer();
            FTxCount = 0;
            FTxCRC = 0xFFFF;
            PutTxByte(slave);
            PutTxByte(6);
            PutTxByte(static_cast<uint8_t>(reg >> 8));
            PutTxByte(static_cast<uint8_t>(reg & 0xFF));
            PutTxByte(static_cast<uint8_t>(value >> 8));
            PutTxByte(static_cast<uint8_t>(value & 0xFF));
            const uint16_t crc = FTxCRC;
            PutTxByte(static_cast<uint8_t>(crc & 0xFF));
            PutTxByte(static_cast<uint8_t>(crc >> 8));
            SendTx();
            FErrorCode = 0;
            ProcessReceive(slave, 6, reg);
            const int32_t code = FErrorCode;
            if (code >= 0 && code <= 8) {
                done = true;
            } else {
                Wait(100);
                Log("TKtModbus.ProcessReceive", "Modbus Write Error " + IntToStr(code));
            }
            CountRequest();
            if (!done) {
                Wait(10);
                ++FRetryCount;
            }
        }
    } catch (const std::exception& e) {
        LogCaught("TKtModbus.WriteReg4x", e);
        FErrorCode = mbTimeout;
    }
    NoteState(); // an exchange may have found the port gone
    return FErrorCode;
}
