/*
 * Creates and prepares the reference database on an open SQLite or PostgreSQL connection, and
 * assembles its procedure registry. createReferenceDatabase must run on a database without the
 * schema. It writes the tables, indexes, version row and demo data inside one transaction.
 * prepareReferenceConnection must run on every connection before any procedure does. On SQLite it
 * registers the date functions and adds tables and indexes that older files lack.
 */
#include "refdb/ReferenceDatabase.h"

#include "common/ReceivedMessages.h"
#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Procedure.h"
#include "db/Sql.h"
#include "db/TableVersions.h"
#include "db/Transaction.h"
#include "refdb/DateTimeFunctions.h"
#include "refdb/DemoSiteData.h"
#include "refdb/ProcedureSets.h"
#include "refdb/ReferenceTables.h"

namespace ovhl7 {

namespace {
// Both public set-up functions call this before any work; "what" names the caller in the error.
void requireOpen(Connection& connection, const char* what)
{
    if (!connection.isOpen())
        throw OvError(ErrorNumbers::CommandFailed, QStringLiteral("The database is not open."),
                      QLatin1String(what));
    if (connection.backend() == Backend::SqlServer)
        throw OvError(ErrorNumbers::CommandFailed,
                      QStringLiteral("The reference database is for SQLite and PostgreSQL."),
                      QLatin1String(what));
}
} // namespace

bool hasReferenceSchema(Connection& connection)
{
    if (!connection.isOpen())
        return false;
    const QStringList tables = connection.tables();
    // The schema is recognised only by its version table, compared without regard to case because
    // the engines fold names differently.
    return tables.contains(QStringLiteral("HL7_SchemaVersion"), Qt::CaseInsensitive);
}

void createReferenceDatabase(Connection& connection)
{
    requireOpen(connection, "createReferenceDatabase");
    if (hasReferenceSchema(connection))
        throw OvError(ErrorNumbers::CommandFailed,
                      QStringLiteral("The database already holds the reference schema."),
                      QStringLiteral("createReferenceDatabase"));
    // Both engines take schema statements inside a transaction, so a failure
    // leaves the database as empty as it was.
    Transaction work(connection);
    for (const QString& statement : ReferenceTables::statements(connection.backend()))
        sqlExecute(connection, statement);
    // Table versions are tracked only on PostgreSQL.
    if (connection.backend() == Backend::PostgreSQL)
        TableVersions::create(connection, ReferenceTables::versionedTables());
    ensureReceivedMessageTable(connection);
    // The version row is written after every table exists, inside the same transaction.
    sqlExecute(connection, QStringLiteral("insert into HL7_SchemaVersion (Version) values (?)"),
               {ReferenceTables::Version});
    DemoSiteData::insert(connection);
    // Only this commit makes the schema and demo data permanent.
    work.commit();
}

void prepareReferenceConnection(Connection& connection)
{
    requireOpen(connection, "prepareReferenceConnection");
    // On SQLite the date functions live in the connection, so they must be registered on each one;
    // PostgreSQL gets them in the schema statements.
    if (connection.backend() == Backend::SQLite) {
        DateTimeFunctions::registerOnSqlite(connection);
        // A file made before the record of received messages, or the index
        // of visits by abstract, existed gets them (for a server database the
        // README gives the statements).
        if (hasReferenceSchema(connection)) {
            ensureReceivedMessageTable(connection);
            for (const QString& index : ReferenceTables::laterIndexes())
                sqlExecute(connection, index);
        }
    }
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
        addClientIndexProcedures(r);
        addAbstractProcedures(r);
        addAbstractTableProcedures(r);
        addAbstractDischargeProcedures(r);
        addMergeProcedures(r);
        addContinuingCareProcedures(r);
        addRehabilitationProcedures(r);
        addMentalHealthProcedures(r);
        addCrsProcedures(r);
        addPullListProcedures(r);
        return r;
    }();
    return registry;
}

} // namespace ovhl7
