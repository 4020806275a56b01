/*
 * Translates Qt socket error codes into the Windows sockets numbers used in log lines and error
 * reports, with the address-in-use case taken from ErrorNumbers::PortInUse.
 */
#include "host/WinsockErrors.h"

#include "db/OvError.h"

namespace ovhl7 {

long winsockErrorNumber(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        return ErrorNumbers::PortInUse;
    case QAbstractSocket::SocketAccessError:
        return 10013; // permission denied
    case QAbstractSocket::SocketResourceError:
        return 10055; // no buffer space
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::ConnectionRefusedError:
        return 10061;
    case QAbstractSocket::RemoteHostClosedError:
        return 10054; // connection reset by peer
    case QAbstractSocket::HostNotFoundError:
        return 11001;
    case QAbstractSocket::SocketTimeoutError:
        return 10060;
    case QAbstractSocket::NetworkError:
        return 10050; // network is down
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045;
    case QAbstractSocket::OperationError:
        return 10022; // invalid argument / state
    // Any code not listed shares the OperationError number, so every input maps to some number.
    default:
        return 10022;
    }
}

} // namespace ovhl7
