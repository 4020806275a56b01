#pragma once

#include <QSqlDatabase>
#include <QString>

namespace ovhl7 {

class ProcedureRegistry;

// Which engine serves the abstracting database.
enum class Backend
{
    SQLite,
    PostgreSQL,
    SqlServer
};

// One open database connection (the shared connection of a message, or a
// test connection). Procedures of the embedded backends run on it through
// the registry; on SQL Server they are the database's own.
class Connection
{
  public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const;
    void close();

    Backend backend() const { return backend_; }
    QSqlDatabase& database() { return db_; }
    const ProcedureRegistry* procedures() const { return procedures_; }

    // A name for QSqlDatabase::addDatabase that no other connection uses.
    const QString& uniqueName() const { return name_; }

    // Takes over an opened (or to be opened) database made under uniqueName().
    void attach(QSqlDatabase db, Backend backend, const ProcedureRegistry* procedures);

  private:
    QSqlDatabase db_;
    QString name_;
    Backend backend_ = Backend::SQLite;
    const ProcedureRegistry* procedures_ = nullptr;
};

} // namespace ovhl7
