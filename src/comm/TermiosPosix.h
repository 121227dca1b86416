// Line settings on a termios device, shared by the serial port and the
// simulated drive's line. POSIX only.
#pragma once

#include "comm/SerialPort.h"

#include <termios.h>

// The speed constant for a baud rate; B0 when the driver has none.
speed_t BaudToSpeed(int baud);
// Raw 8-bit mode with the given rate, parity letter (N, O, E, M, S) and stop
// bits, no flow control. termios knows one or two stop bits: one and a half
// is sent as two, which a receiver expecting 1.5 accepts. Returns false
// when the rate has no speed constant (tio is then unchanged).
bool MakeLineSettings(termios& tio, int baud, char parity, TStopBits stopBits);
