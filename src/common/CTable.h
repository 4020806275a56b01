#pragma once

#include <QString>
#include <QStringList>

namespace ovhl7 {

class Connection;
struct MessageContext;

// The upper-cased names of the tables that the field mapping of the current
// message fills, from "HL7_GetMapToTable"; walked by the handlers.
// (The end test is eof(): EOF is a macro of the C library.)
class CTable
{
  public:
    void DB_Connect(Connection& connection) { connection_ = &connection; }
    // Loads the list; a failure is reported as "GetMapToTable" and leaves it empty.
    void LoadData(MessageContext& ctx);
    void MoveFirst() { position_ = 1; }
    void MoveNext() { ++position_; }
    bool eof() const { return position_ > count(); }
    QString Data() const; // the name at the current position (1-based)
    qint16 count() const { return static_cast<qint16>(names_.size()); }

  private:
    Connection* connection_ = nullptr;
    QStringList names_;
    qint16 position_ = 1;
};

} // namespace ovhl7
