#include "refdb/ReferenceDatabase.h"

#include "common/Connection.h"
#include "common/OvError.h"
#include "common/Procedure.h"
#include "refdb/DateTimeFunctions.h"
#include "refdb/DemoSiteData.h"
#include "refdb/ProcedureSets.h"
#include "refdb/RefSql.h"
#include "refdb/ReferenceTables.h"

#include <QSqlError>

namespace ovhl7 {

namespace {
void requireOpen(Connection& connection, const char* what)
{
    if (!connection.isOpen())
        throw OvError(RefSql::DatabaseErrorNumber, QStringLiteral("The database is not open."),
                      QLatin1String(what));
    if (connection.backend() == Backend::SqlServer)
        throw OvError(RefSql::DatabaseErrorNumber,
                      QStringLiteral("The reference database is for SQLite and PostgreSQL."),
                      QLatin1String(what));
}
} // namespace

bool hasReferenceSchema(Connection& connection)
{
    if (!connection.isOpen())
        return false;
    const QStringList tables = connection.database().tables();
    return tables.contains(QStringLiteral("HL7_SchemaVersion"), Qt::CaseInsensitive);
}

void createReferenceDatabase(Connection& connection)
{
    requireOpen(connection, "createReferenceDatabase");
    if (hasReferenceSchema(connection))
        throw OvError(RefSql::DatabaseErrorNumber,
                      QStringLiteral("The database already holds the reference schema."),
                      QStringLiteral("createReferenceDatabase"));
    QSqlDatabase& db = connection.database();
    // Both engines take schema statements inside a transaction, so a failure
    // leaves the database as empty as it was.
    if (!db.transaction())
        throw OvError(RefSql::DatabaseErrorNumber, db.lastError().text(),
                      QStringLiteral("createReferenceDatabase"));
    try {
        for (const QString& statement : ReferenceTables::statements(connection.backend()))
            RefSql::runDdl(connection, statement);
        RefSql::run(connection,
                    QStringLiteral("insert into HL7_SchemaVersion (Version) values (?)"),
                    {ReferenceTables::Version});
        DemoSiteData::insert(connection);
        if (!db.commit())
            throw OvError(RefSql::DatabaseErrorNumber, db.lastError().text(),
                          QStringLiteral("createReferenceDatabase"));
    } catch (...) {
        db.rollback();
        throw;
    }
}

void prepareReferenceConnection(Connection& connection)
{
    requireOpen(connection, "prepareReferenceConnection");
    if (connection.backend() == Backend::SQLite)
        DateTimeFunctions::registerOnSqlite(connection);
}

const ProcedureRegistry& referenceProcedures()
{
    // Built once, never changed afterwards.
    static const ProcedureRegistry registry = [] {
        ProcedureRegistry r;
        addLogProcedures(r);
        addValidationProcedures(r);
        addCheckValidProcedures(r);
        addMappingProcedures(r);
        addRoutingProcedures(r);
        return r;
    }();
    return registry;
}

} // namespace ovhl7
