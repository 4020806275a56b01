#pragma once

#include <QAbstractSocket>

namespace ovhl7 {

// Socket failures carry the numbers that operators know from the Windows
// sockets layer (10048: address already in use), so that log lines and
// critical-error reports read as they always have.
long winsockErrorNumber(QAbstractSocket::SocketError error);

} // namespace ovhl7
