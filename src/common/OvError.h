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

namespace ErrorNumbers {
constexpr long PortInUse = 10048;            // Windows sockets: address already in use
constexpr long ConnectFailed = 10000;        // the import driver could not open its database
constexpr long CommandTimeout = -2147217871; // provider time-out (0x80040E31)
constexpr long Generic = 5;                  // an ordinary run-time fault of our own code
} // namespace ErrorNumbers

} // namespace ovhl7
