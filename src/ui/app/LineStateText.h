// The line's state as the status bars word it, in the window's language:
// open, connecting…, not answering, or closed with the reason the port could
// not be opened (busy by another process, connection refused, no route).
// Read without the line's lock, so a status timer never waits on the line.
#pragma once

#include <QString>

class TKtModbus;

// "connecting…", "not answering", "PORT CLOSED: port is in use by process
// 1234"; for an open line with nothing wrong, `openText`.
QString LineStateText(const TKtModbus& master, const QString& openText);
// Whether the line is usable (open or not answering) for the state's colour.
bool LineUsable(const TKtModbus& master);
