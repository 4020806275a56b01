#pragma once

#include "db/Backend.h"
#include "db/Parameter.h"
#include "db/ResultSet.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <optional>

namespace ovhl7 {

class Connection;
class OvError;

// The values of one row being written, by position from 0.
class RowBinder
{
  public:
    virtual void text(int index, const QString& value) = 0; // a null text binds null
    virtual void integer(int index, int value) = 0;

  protected:
    ~RowBinder() = default;
};

// The current row of a query being read, by column from 0.
class RowReader
{
  public:
    virtual int integer(int column) const = 0;
    virtual QString text(int column) const = 0; // null for null
    // The column's text, given back as `same` (one shared copy) when it holds
    // the same characters.
    virtual QString text(int column, const QString& same) const = 0;

  protected:
    ~RowReader() = default;
};

// How one open connection talks to its database. The engine is chosen when
// the connection is opened (SQLite through its own library, PostgreSQL and
// ODBC through Qt SQL) and is seen by the database layer only: everything
// above it goes through Connection, the Sql functions, Command, Recordset
// and Transaction.
//
// Values bind by position ("?"). A null value (or a null QString) binds
// null; read values are qlonglong, double, QString (null columns as a null
// QString) or QByteArray. Every failure throws OvError: a statement stopped
// by the command's deadline as ErrorNumbers::CommandTimeout, a lost server
// connection as ErrorNumbers::ProviderFailure, anything else the database
// refused as ErrorNumbers::CommandFailed with the database's own text.
class SqlEngine
{
  public:
    virtual ~SqlEngine() = default;

    virtual Backend backend() const = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    // The connection whose deadline the engine honours; set when attached.
    void setOwner(const Connection* owner) { owner_ = owner; }

    virtual ResultSet select(const QString& sql, const QVariantList& values) = 0;
    virtual int execute(const QString& sql, const QVariantList& values) = 0; // rows changed
    virtual QVariant scalar(const QString& sql, const QVariantList& values) = 0;

    // Runs an insert of one row into table and gives back that row whole, as
    // the table now holds it (the keys and defaults the database assigned).
    // By default the insert's own `returning *`.
    virtual ResultSet insertRow(const QString& table, const QString& insertSql,
                                const QVariantList& values)
    {
        Q_UNUSED(table);
        return select(insertSql + QLatin1String(" returning *"), values);
    }

    // Streams the rows of a query to onRow without holding them.
    virtual void selectEach(const QString& sql, const QVariantList& values,
                            const std::function<void(const RowReader&)>& onRow) = 0;

    // Runs sql once for each of count rows, bound by bind. A row the
    // database refuses goes to refused and undoes only itself (where the
    // engine can: see the implementations); a lost connection or the
    // time-out ends the whole run with OvError.
    virtual void executeEach(const QString& sql, qsizetype count,
                             const std::function<void(qsizetype, RowBinder&)>& bind,
                             const std::function<void(qsizetype, const OvError&)>& refused) = 0;

    // A stored procedure of the database's own (SQL Server): positional
    // parameters of their declared types, outputs written back into params
    // (null kept); the procedure's last result set. The procedure keeps its
    // own transactions. Engines whose procedures run in the program (see
    // ProcedureRegistry) refuse it like a missing procedure.
    virtual ResultSet callProcedure(const QString& name, QVector<Parameter>& params);

    // The outermost transaction of the connection (see Transaction).
    virtual void begin() = 0;
    virtual void commit() = 0; // throws; the work is then rolled back
    virtual void rollback() noexcept = 0;

    // A command's deadline has been armed; statements from now on are to be
    // stopped once the connection says it has passed (timeoutMs is the whole
    // allowance, for engines that take it as a statement limit).
    virtual void deadlineArmed(int timeoutMs) = 0;

    // No transaction open and no statement part-way through its rows: the
    // connection holds no snapshot that a later message would still read.
    virtual bool atRest() const = 0;

    virtual QStringList tables() = 0;
    virtual QStringList primaryKey(const QString& table) = 0;
    virtual QString quoteIdentifier(const QString& name) const = 0;

    // A number that changes whenever one of the tables (lower-case names) may
    // have changed since it was last asked: a write of this connection, a
    // commit of another one, a rollback, a change of the schema. Nothing
    // when the engine cannot tell: the caller must then read afresh.
    virtual std::optional<quint64> changeStamp(const QList<QByteArray>& tables)
    {
        Q_UNUSED(tables);
        return std::nullopt;
    }

    // A SQL function of one text argument answered by function (SQLite; the
    // server engines create theirs in SQL). Throws OvError where not possible.
    virtual void createFunction(const QByteArray& name, QString (*function)(const QString&)) = 0;

  protected:
    bool deadlinePassed() const;

    const Connection* owner_ = nullptr;
};

} // namespace ovhl7
