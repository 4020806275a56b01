/*
 * Backs the parser tests with a recording database. create() builds the import, lookup and
 * bookkeeping tables. Every registered procedure is wrapped by recorded(), which writes a header
 * row and one row per parameter to proc_calls, then throws if its name is listed in proc_failures,
 * and only then runs its body. Tests steer the procedures beforehand with setOutput and
 * failProcedure, and inspect calls afterwards with callCount and lastCall, all through these same
 * tables.
 */
#include "ParserTestSchema.h"

#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Procedure.h"
#include "db/Sql.h"

namespace ovhl7::test {

namespace {

QString key(Backend b)
{
    // Only PostgreSQL takes serial; every other backend takes autoincrement.
    return b == Backend::PostgreSQL ? QStringLiteral("id serial primary key")
                                    : QStringLiteral("id integer primary key autoincrement");
}

void create(Connection& c)
{
    const QString k = key(c.backend());
    sqlExecute(c, QStringLiteral("create table hl7_tempimport (%1, segmentid varchar(10) not null, "
                                 "Sequence integer, Sub_Sequence integer, Tri_Sequence integer, "
                                 "Occurrence integer, Data text)")
                      .arg(k));
    sqlExecute(c, QStringLiteral("create table hl7_event (Event varchar(3), event_echo "
                                 "varchar(3), SpecialEcho varchar(1))"));
    sqlExecute(c, QStringLiteral("create table hl7_segment (segmentid varchar(3))"));
    sqlExecute(c, QStringLiteral("create table invalid_data (ErrorMessage varchar(200))"));
    sqlExecute(c, QStringLiteral("create table proc_calls (%1, name varchar(50), position "
                                 "integer, value varchar(8000))")
                      .arg(k));
    sqlExecute(c, QStringLiteral("create table proc_outputs (name varchar(50), position integer, "
                                 "value varchar(200))"));
    sqlExecute(c, QStringLiteral("create table proc_failures (name varchar(50))"));
}

// Every procedure: its inputs are recorded, then it fails when listed.
Procedure recorded(const QString& name, std::function<void(ProcedureCall&)> body)
{
    // Name and body are captured by value; the body may be empty, and is then skipped.
    return [name, body](ProcedureCall& call) {
        sqlExecute(call.connection,
                   QStringLiteral("insert into proc_calls (name, position) values (?, -1)"),
                   {name});
        for (int i = 0; i < call.params.size(); ++i) {
            const Parameter& p = call.params[i];
            // Input values are stored as text, while null inputs and output-only parameters store
            // null, so the positions stay aligned with call.params: for example, params ("A01" in,
            // out) record position 0 "A01" and position 1 null.
            const QVariant v =
                p.isInput() && !p.value.isNull() ? QVariant(p.value.toString()) : QVariant();
            sqlExecute(call.connection,
                       QStringLiteral("insert into proc_calls (name, position, value) values (?, "
                                      "?, ?)"),
                       {name, i, v});
        }
        // The failure check comes after the recording inserts, so a listed procedure has written
        // its rows to proc_calls before it throws.
        if (sqlScalar(call.connection,
                      QStringLiteral("select count(*) from proc_failures where name = ?"), {name})
                .toInt() > 0)
            throw OvError(ErrorNumbers::CommandFailed,
                          QStringLiteral("%1 refused the call.").arg(name));
        if (body)
            body(call);
    };
}

// Output parameters from proc_outputs; null when none is set.
void outputs(const QString& name, ProcedureCall& call)
{
    // Each output parameter is looked up by procedure name and position, and only the first row is
    // used: for example, setOutput(c, "HL7_LogMessage", 2, 7) makes out(2, 7).
    for (int i = 0; i < call.params.size(); ++i) {
        if (!call.params[i].isOutput())
            continue;
        const ResultSet rs = sqlSelect(
            call.connection,
            QStringLiteral("select value from proc_outputs where name = ? and position = ?"),
            {name, i});
        call.out(i, rs.rows.isEmpty() ? QVariant() : rs.rows[0][0]);
    }
}

ProcedureRegistry makeProcedures()
{
    ProcedureRegistry r;
    // Makes a body that appends one result set from fixed SQL; the pointer is to a string literal,
    // so it outlives the body.
    auto rows = [](const char* sql) {
        return [sql](ProcedureCall& call) {
            call.resultSets << sqlSelect(call.connection, QString::fromLatin1(sql));
        };
    };
    r.add("HL7_GetAssignedEvent", recorded("HL7_GetAssignedEvent", [](ProcedureCall& call) {
              // Looks up the echo event and SpecialEcho for the event given as input 0.
              call.resultSets << sqlSelect(call.connection,
                                           QStringLiteral("select event_echo, SpecialEcho from "
                                                          "hl7_event where Event = ?"),
                                           {call.in(0)});
          }));
    r.add("HL7_ClearImport", recorded("HL7_ClearImport", [](ProcedureCall& call) {
              sqlExecute(call.connection, QStringLiteral("delete from hl7_tempimport"));
          }));
    r.add("HL7_GetSegmentID",
          recorded("HL7_GetSegmentID", rows("select segmentid from hl7_segment")));
    r.add("HL7_GetInvalidData",
          recorded("HL7_GetInvalidData", rows("select ErrorMessage from invalid_data")));
    // These six share one body that only fills outputs from proc_outputs; n is copied into each
    // lambda, so each one looks up its own name.
    for (const char* name : {"HL7_CheckValid", "HL7_CheckValid_MH_DAD", "HL7_LogMessage",
                             "HL7_LogNotes", "HL7_LogProcessed", "HL7_FinalTask"}) {
        const QString n = QString::fromLatin1(name);
        r.add(n, recorded(n, [n](ProcedureCall& call) { outputs(n, call); }));
    }
    return r;
}

} // namespace

EmbeddedSchema parserTestSchema()
{
    // Built once as a function-local static, so the address in s.procedures stays valid for every
    // schema returned.
    static const ProcedureRegistry procedures = makeProcedures();
    EmbeddedSchema s;
    s.hasSchema = [](Connection& c) {
        return c.tables().contains(QStringLiteral("proc_calls"), Qt::CaseInsensitive);
    };
    s.create = &create;
    s.procedures = &procedures;
    return s;
}

void setOutput(Connection& c, const QString& procedure, int position, const QVariant& value)
{
    sqlExecute(c,
               QStringLiteral("insert into proc_outputs (name, position, value) values (?, ?, ?)"),
               {procedure, position, value});
}

void failProcedure(Connection& c, const QString& procedure)
{
    sqlExecute(c, QStringLiteral("insert into proc_failures (name) values (?)"), {procedure});
}

int callCount(Connection& c, const QString& procedure)
{
    // Counts only the header rows (position -1), one per recorded call.
    return sqlScalar(c,
                     QStringLiteral("select count(*) from proc_calls where name = ? and "
                                    "position = -1"),
                     {procedure})
        .toInt();
}

QVariantList lastCall(Connection& c, const QString& procedure)
{
    // Takes the rows with ids after that procedure's latest header: for example, headers at ids 1
    // and 4 with inputs at 2, 3, 5 and 6 give the values of 5 and 6. With no call, max(id) is null
    // and the list is empty.
    const ResultSet rs = sqlSelect(
        c,
        QStringLiteral("select value from proc_calls where name = ? and position >= 0 and id > "
                       "(select max(id) from proc_calls where name = ? and position = -1) "
                       "order by id"),
        {procedure, procedure});
    QVariantList values;
    for (const auto& row : rs.rows)
        values.append(row[0]);
    return values;
}

} // namespace ovhl7::test
