/*
 * Gives each Connection its own Qt connection name from a process-wide atomic counter. It releases
 * the named Qt database whenever the connection closes, is attached again, or is destroyed.
 */
#include "common/Connection.h"

#include <QAtomicInteger>

namespace ovhl7 {

namespace {
// Qt keys connections by name; each Connection owns a unique one.
QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("ovhl7-%1").arg(counter.fetchAndAddRelaxed(1));
}
} // namespace

Connection::Connection() : name_(nextConnectionName()) {}

Connection::~Connection()
{
    close();
}

bool Connection::isOpen() const
{
    return db_.isValid() && db_.isOpen();
}

void Connection::close()
{
    if (!db_.isValid())
        return;
    const QString name = db_.connectionName();
    db_.close();
    // The handle is dropped before removeDatabase, because Qt expects no QSqlDatabase object of
    // that name to remain when the name is removed.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void Connection::attach(QSqlDatabase db, Backend backend, const ProcedureRegistry* procedures)
{
    // Any previously attached database is released first, so its name is not left registered.
    close();
    db_ = std::move(db);
    backend_ = backend;
    procedures_ = procedures;
}

} // namespace ovhl7
