/*
 * Builds the embedded schema for the database-layer tests. create() makes the three tables, and
 * for the SqlServer backend it also adds server-side PostgreSQL functions. makeProcedures()
 * registers C++ bodies under the same names that run real SQL through the call's connection.
 * layerTestSchema() builds that registry once, as a function-local static, and hands out its
 * address, so every EmbeddedSchema it returns shares one registry. hasSchema reports a database as
 * ready when test_items exists.
 */
#include "LayerTestSchema.h"

#include "db/Command.h"
#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Procedure.h"
#include "db/Sql.h"

namespace ovhl7::test {

namespace {

// The SqlServer backend is tested on a PostgreSQL server through ODBC.
QString key(Backend b)
{
    // Only SQLite takes autoincrement; PostgreSQL and the SqlServer backend (a PostgreSQL server
    // behind ODBC) both take serial.
    return b == Backend::SQLite ? QStringLiteral("id integer primary key autoincrement")
                                : QStringLiteral("id serial primary key");
}

// The procedures of the server's own, for the ODBC backend: the same
// contracts as the registered ones below, written as PostgreSQL functions
// (outputs are OUT parameters; a result set is a returned table).
const char* const ServerProcedures[] = {
    "create function test_echo(pname varchar, pnumber integer, out msg varchar, out nxt integer) "
    "language plpgsql as $$ begin msg := '  ' || pname || '  '; nxt := pnumber + 1; end $$",
    "create function test_null(out msg varchar) language plpgsql as $$ begin msg := null; end $$",
    "create function test_additem(pchart varchar, pname varchar, out id integer) "
    "language plpgsql as $$ begin insert into test_items (chart, name) values (pchart, pname) "
    "returning test_items.id into id; end $$",
    "create function test_addthenfail(pchart varchar) returns void language plpgsql as $$ begin "
    "perform test_additem(pchart, 'lost'); raise exception 'refused after writing'; end $$",
    "create function test_addtwothen(pchart varchar) returns void language plpgsql as $$ begin "
    "perform test_additem(pchart, 'nested'); perform test_additem(pchart, 'nested'); "
    "if pchart = 'fail' then raise exception 'refused at the end'; end if; end $$",
    "create function test_tworesults() returns table(id integer, chart varchar, name varchar) "
    "language sql as $$ select id, chart, name from test_items order by id $$",
    "create function test_noresult() returns table(x integer) language sql as "
    "$$ select 1 where false $$",
    "create function test_sleep() returns void language sql as $$ select pg_sleep(60) $$",
    "create function hl7_getmaptotable() returns table(MapToTable varchar) language sql as "
    "$$ select MapToTable from map_to_table $$",
};

void create(Connection& c)
{
    const Backend b = c.backend();
    sqlExecute(c, QStringLiteral("create table test_items (%1, chart varchar(10) not null, "
                                 "name varchar(50), amount integer)")
                      .arg(key(b)));
    sqlExecute(c, QStringLiteral("create table map_to_table (MapToTable varchar(50))"));
    sqlExecute(c, QStringLiteral("create table hl7_tempimport (%1, segmentid varchar(10) not null, "
                                 "Sequence integer, Sub_Sequence integer, Tri_Sequence integer, "
                                 "Occurrence integer, Data text)")
                      .arg(key(b)));
    // Only this backend gets server-side functions; for SQLite and PostgreSQL create() makes the
    // tables alone.
    if (b == Backend::SqlServer) {
        for (const char* text : ServerProcedures)
            sqlExecute(c, QString::fromLatin1(text));
    }
}

// Relies on insert ... returning, so the key the database assigns comes back as the one scalar of
// the statement.
QVariant addItem(Connection& c, const QVariant& chart, const QVariant& name)
{
    return sqlScalar(c,
                     QStringLiteral("insert into test_items (chart, name) values (?, ?) "
                                    "returning id"),
                     {chart, name});
}

ProcedureRegistry makeProcedures()
{
    ProcedureRegistry r;
    // Parameter positions follow the declared order Name, Number, Msg, Next: for example, Name
    // "ab" and Number 4 give Msg "  ab  " and Next 5.
    r.add(QStringLiteral("Test_Echo"), [](ProcedureCall& call) {
        call.out(2, sqlScalar(call.connection, QStringLiteral("select '  ' || ? || '  '"),
                              {call.in(0)}));
        call.out(3, sqlScalar(call.connection, QStringLiteral("select ? + 1"), {call.in(1)}));
    });
    // Sets output 0 from a query whose only value is null, so the caller receives a null output.
    r.add(QStringLiteral("Test_Null"), [](ProcedureCall& call) {
        call.out(0, sqlScalar(call.connection, QStringLiteral("select null")));
    });
    r.add(QStringLiteral("Test_AddItem"), [](ProcedureCall& call) {
        call.out(2, addItem(call.connection, call.in(0), call.in(1)));
    });
    // Reads, then writes an item named "lost", then throws, so the failure comes after a row has
    // been written on the caller's connection.
    r.add(QStringLiteral("Test_AddThenFail"), [](ProcedureCall& call) {
        sqlScalar(call.connection, QStringLiteral("select count(*) from test_items"));
        addItem(call.connection, call.in(0), QStringLiteral("lost"));
        throw OvError(ErrorNumbers::CommandFailed, QStringLiteral("refused after writing"));
    });
    r.add(QStringLiteral("Test_AddTwoThen"), [](ProcedureCall& call) {
        for (int i = 0; i < 2; ++i) {
            // Calls Test_AddItem by name through a Command on the same connection, a nested
            // procedure call whose Chart, Name and ID parameters match that procedure's positions
            // 0, 1 and 2.
            Command add(call.connection, QStringLiteral("Test_AddItem"));
            add.append(QStringLiteral("Chart"), ParamType::VarChar, ParamDirection::Input, 10,
                       call.in(0));
            add.append(QStringLiteral("Name"), ParamType::VarChar, ParamDirection::Input, 50,
                       QStringLiteral("nested"));
            add.append(QStringLiteral("ID"), ParamType::Integer, ParamDirection::Output, 4);
            add.execute();
        }
        // The check comes after both nested inserts, so Chart "fail" throws with two rows already
        // written.
        if (call.in(0).toString() == QLatin1String("fail"))
            throw OvError(ErrorNumbers::CommandFailed, QStringLiteral("refused at the end"));
    });
    r.add(QStringLiteral("Test_TwoResults"), [](ProcedureCall& call) {
        // The two result sets arrive in order: first the one-row count, then the items ordered by
        // id.
        call.resultSets << sqlSelect(call.connection,
                                     QStringLiteral("select count(*) as n from test_items"));
        call.resultSets << sqlSelect(call.connection,
                                     QStringLiteral("select id, chart, name from test_items "
                                                    "order by id"));
    });
    // An empty body, so a call sets no outputs and gives no result sets.
    r.add(QStringLiteral("Test_NoResult"), [](ProcedureCall&) {});
    // PostgreSQL: whether the statement runs inside a transaction begun
    // before it (its start is then later than the transaction's), after
    // adding an item when the second input is 1.
    r.add(QStringLiteral("Test_InTransaction"), [](ProcedureCall& call) {
        if (call.in(1).toInt() == 1)
            addItem(call.connection, call.in(0), QStringLiteral("asked"));
        // In PostgreSQL now() is the start of the transaction and statement_timestamp() the start
        // of the statement, so the two are equal in autocommit and differ inside an earlier-begun
        // transaction.
        call.out(2, sqlScalar(call.connection,
                              QStringLiteral("select case when statement_timestamp() > now() "
                                             "then 1 else 0 end")));
    });
    r.add(QStringLiteral("Test_Sleep"), [](ProcedureCall& call) {
        // PostgreSQL sleeps for 60 seconds; other backends run a recursive count towards ten
        // billion that keeps the engine busy for far longer than a test waits.
        if (call.connection.backend() == Backend::PostgreSQL)
            sqlScalar(call.connection, QStringLiteral("select pg_sleep(60)"));
        else
            sqlScalar(call.connection,
                      QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 "
                                     "from c where x < 10000000000) select count(*) from c"));
    });
    r.add(QStringLiteral("HL7_GetMapToTable"), [](ProcedureCall& call) {
        // Returns the rows of map_to_table as one result set.
        call.resultSets << sqlSelect(call.connection,
                                     QStringLiteral("select MapToTable from map_to_table"));
    });
    return r;
}

} // namespace

EmbeddedSchema layerTestSchema()
{
    // Built on first use and kept for the program's life, so the pointer stored in s.procedures
    // stays valid.
    static const ProcedureRegistry procedures = makeProcedures();
    EmbeddedSchema s;
    s.hasSchema = [](Connection& c) {
        // Compared case-insensitively, since the table list may report names in a different case
        // from how they were created.
        return c.tables().contains(QStringLiteral("test_items"), Qt::CaseInsensitive);
    };
    s.create = &create;
    s.procedures = &procedures;
    return s;
}

} // namespace ovhl7::test
