// The outcome codes of a Modbus exchange and their texts, for every layer
// that shows or logs them: the master, the value coding of the tables, the
// terminal. Kept below comm/ and model/ so both can include it.
#pragma once

#include <cstdint>
#include <string>

// Error codes of an exchange: 0 success, 1..255 exception code, these two:
constexpr int32_t mbTimeout = -1; // no complete reply, or the port is not usable
constexpr int32_t mbCrcError = -2; // a complete reply whose CRC did not match
constexpr int32_t mbCancelled = -3; // the request was cancelled before it got an answer

// " ILLEGAL FUNCTION" ... " MEMORY PARITY ERROR" for codes 1 to 8, else "".
std::string ModbusExceptionText(int32_t code);

// A short name for the terminal and for messages: "timeout", "CRC error",
// "ILLEGAL DATA ADDRESS", "exception 12".
std::string ModbusErrorName(int32_t code);

// The value cell of a table, where the long name would not fit: "Error :-1".
std::string ModbusErrorCellText(int32_t code);

// The value text of a parameter whose read failed: "Error : 2 ILLEGAL DATA ADDRESS".
std::string ModbusErrorValueText(int32_t code);
