#pragma once

#include <QString>
#include <exception>

namespace ovhl7 {

// The one run-time error type of the interface. Low-level code throws it;
// every named procedure catches it at its own boundary and hands it to the
// critical-error report. Numbers that operators and the database log know
// keep their values (see ErrorNumbers).
class OvError : public std::exception
{
  public:
    OvError(long number, QString description, QString source = {})
        : number_(number), description_(std::move(description)), source_(std::move(source)),
          what_(description_.toUtf8())
    {
    }

    long number() const { return number_; }
    // The connection to the database server is gone (closed, shut down,
    // unreachable): nothing more can be recorded on it.
    bool connectionLost() const { return connectionLost_; }
    OvError& markConnectionLost()
    {
        connectionLost_ = true;
        return *this;
    }
    const QString& description() const { return description_; }
    const QString& source() const { return source_; }
    const char* what() const noexcept override { return what_.constData(); }

  private:
    long number_;
    QString description_;
    QString source_;
    QByteArray what_;
    bool connectionLost_ = false;
};

namespace ErrorNumbers {
constexpr long PortInUse = 10048;             // Windows sockets: address already in use
constexpr long ConnectFailed = 10000;         // the import driver could not open its database
constexpr long CommandTimeout = -2147217871;  // provider time-out (0x80040E31)
constexpr long Generic = 5;                   // an ordinary run-time fault of our own code
constexpr long Overflow = 6;                  // a number too large for its type
constexpr long SubscriptOutOfRange = 9;       // a position past the end of a list
constexpr long DiskFull = 61;                 // a file that cannot be written to
constexpr long PathFileAccess = 75;           // a file that cannot be opened
constexpr long TypeMismatch = 13;             // a value that does not convert
constexpr long InvalidUseOfNull = 94;         // a null where a value is needed
constexpr long BadArguments = 3001;           // e.g. a filter that cannot be understood
constexpr long NoCurrentRecord = 3021;        // field access at the end of a recordset
constexpr long NotUpdatable = 3251;           // editing a read-only recordset
constexpr long ItemNotFound = 3265;           // a field or parameter that does not exist
constexpr long ObjectClosed = 3704;           // using a recordset after Close
constexpr long WrongValueType = 3421;         // a parameter value of the wrong type
constexpr long ConnectionUnusable = 3709;     // a command on a closed connection
constexpr long ProviderFailure = -2147467259; // 0x80004005: the provider's unspecified error
constexpr long CommandFailed = -2147217900;   // 0x80040E14: the database refused the command
constexpr long RowNotFound = -2147217864;     // 0x80040E38: the row changed or vanished
} // namespace ErrorNumbers

// The run-time errors raised in more than one place, each with its number
// and the text operators know it by.
namespace Errors {

inline OvError overflow()
{
    return OvError(ErrorNumbers::Overflow, QStringLiteral("Overflow"));
}
inline OvError subscriptOutOfRange()
{
    return OvError(ErrorNumbers::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
}
inline OvError typeMismatch()
{
    return OvError(ErrorNumbers::TypeMismatch, QStringLiteral("Type mismatch"));
}
inline OvError invalidUseOfNull()
{
    return OvError(ErrorNumbers::InvalidUseOfNull, QStringLiteral("Invalid use of Null"));
}
inline OvError diskFull(const QString& file, const QString& reason)
{
    return OvError(ErrorNumbers::DiskFull, QStringLiteral("Disk full: %1 (%2)").arg(file, reason));
}
inline OvError pathFileAccess(const QString& file, const QString& reason)
{
    return OvError(ErrorNumbers::PathFileAccess,
                   QStringLiteral("Path/File access error: %1 (%2)").arg(file, reason));
}
// A command on a connection that is closed or was never opened.
inline OvError connectionClosed()
{
    return OvError(ErrorNumbers::ConnectionUnusable,
                   QStringLiteral("The connection cannot be used to perform this operation. "
                                  "It is either closed or invalid in this context."));
}
// A server connection lost during the work, with the driver's reason.
inline OvError connectionLost(const QString& reason)
{
    return OvError(ErrorNumbers::ProviderFailure, reason).markConnectionLost();
}
inline OvError commandTimeout()
{
    return OvError(ErrorNumbers::CommandTimeout, QStringLiteral("Query timeout expired"));
}
// A database that could not be opened, with the reason.
inline OvError connectFailed(const QString& reason)
{
    return OvError(ErrorNumbers::ConnectFailed, reason);
}

// Any exception as the one error type: an OvError as it is, anything else
// as an ordinary run-time fault with its text.
inline OvError from(const std::exception& e)
{
    if (const auto* ov = dynamic_cast<const OvError*>(&e))
        return *ov;
    return OvError(ErrorNumbers::Generic, QString::fromUtf8(e.what()));
}

} // namespace Errors

} // namespace ovhl7
