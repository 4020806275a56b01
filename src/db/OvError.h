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
    const QString& description() const { return description_; }
    const QString& source() const { return source_; }
    const char* what() const noexcept override { return what_.constData(); }

  private:
    long number_;
    QString description_;
    QString source_;
    QByteArray what_;
};

// Any exception as the one error type: an OvError as it is, anything else
// as an ordinary run-time fault with its text.
inline OvError asOvError(const std::exception& e)
{
    if (const auto* ov = dynamic_cast<const OvError*>(&e))
        return *ov;
    return OvError(5, QString::fromUtf8(e.what()));
}

namespace ErrorNumbers {
constexpr long PortInUse = 10048;             // Windows sockets: address already in use
constexpr long ConnectFailed = 10000;         // the import driver could not open its database
constexpr long CommandTimeout = -2147217871;  // provider time-out (0x80040E31)
constexpr long Generic = 5;                   // an ordinary run-time fault of our own code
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
constexpr long DataTruncated = -2147217833;   // 0x80040E57: value longer than the column
} // namespace ErrorNumbers

} // namespace ovhl7
