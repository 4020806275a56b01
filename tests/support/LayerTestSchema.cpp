#include "LayerTestSchema.h"

#include "db/Command.h"
#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Procedure.h"
#include "db/Sql.h"

namespace ovhl7::test {

namespace {

QString key(Backend b)
{
    return b == Backend::PostgreSQL ? QStringLiteral("id serial primary key")
                                    : QStringLiteral("id integer primary key autoincrement");
}

void create(Connection& c)
{
    const Backend b = c.backend();
    sqlExecute(c, QStringLiteral("create table test_items (%1, chart varchar(10) not null, "
                                 "name varchar(50), amount integer)")
                      .arg(key(b)));
    sqlExecute(c, QStringLiteral("create table map_to_table (MapToTable varchar(50))"));
    sqlExecute(c, QStringLiteral("create table hl7_tempimport (%1, segmentid varchar(10) not null, "
                                 "Sequence integer, Sub_Sequence integer, Tri_Sequence integer, "
                                 "Occurrence integer, Data varchar(4000))")
                      .arg(key(b)));
}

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
    r.add(QStringLiteral("Test_Echo"), [](ProcedureCall& call) {
        call.out(2, sqlScalar(call.connection, QStringLiteral("select '  ' || ? || '  '"),
                              {call.in(0)}));
        call.out(3, sqlScalar(call.connection, QStringLiteral("select ? + 1"), {call.in(1)}));
    });
    r.add(QStringLiteral("Test_Null"), [](ProcedureCall& call) {
        call.out(0, sqlScalar(call.connection, QStringLiteral("select null")));
    });
    r.add(QStringLiteral("Test_AddItem"), [](ProcedureCall& call) {
        call.out(2, addItem(call.connection, call.in(0), call.in(1)));
    });
    r.add(QStringLiteral("Test_AddThenFail"), [](ProcedureCall& call) {
        sqlScalar(call.connection, QStringLiteral("select count(*) from test_items"));
        addItem(call.connection, call.in(0), QStringLiteral("lost"));
        throw OvError(ErrorNumbers::CommandFailed, QStringLiteral("refused after writing"));
    });
    r.add(QStringLiteral("Test_AddTwoThen"), [](ProcedureCall& call) {
        for (int i = 0; i < 2; ++i) {
            Command add(call.connection, QStringLiteral("Test_AddItem"));
            add.append(QStringLiteral("Chart"), ParamType::VarChar, ParamDirection::Input, 10,
                       call.in(0));
            add.append(QStringLiteral("Name"), ParamType::VarChar, ParamDirection::Input, 50,
                       QStringLiteral("nested"));
            add.append(QStringLiteral("ID"), ParamType::Integer, ParamDirection::Output, 4);
            add.execute();
        }
        if (call.in(0).toString() == QLatin1String("fail"))
            throw OvError(ErrorNumbers::CommandFailed, QStringLiteral("refused at the end"));
    });
    r.add(QStringLiteral("Test_TwoResults"), [](ProcedureCall& call) {
        call.resultSets << sqlSelect(call.connection,
                                     QStringLiteral("select count(*) as n from test_items"));
        call.resultSets << sqlSelect(call.connection,
                                     QStringLiteral("select id, chart, name from test_items "
                                                    "order by id"));
    });
    r.add(QStringLiteral("Test_NoResult"), [](ProcedureCall&) {});
    // PostgreSQL: whether the statement runs inside a transaction begun
    // before it (its start is then later than the transaction's), after
    // adding an item when the second input is 1.
    r.add(QStringLiteral("Test_InTransaction"), [](ProcedureCall& call) {
        if (call.in(1).toInt() == 1)
            addItem(call.connection, call.in(0), QStringLiteral("asked"));
        call.out(2, sqlScalar(call.connection,
                              QStringLiteral("select case when statement_timestamp() > now() "
                                             "then 1 else 0 end")));
    });
    r.add(QStringLiteral("Test_Sleep"), [](ProcedureCall& call) {
        if (call.connection.backend() == Backend::PostgreSQL)
            sqlScalar(call.connection, QStringLiteral("select pg_sleep(60)"));
        else
            sqlScalar(call.connection,
                      QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 "
                                     "from c where x < 10000000000) select count(*) from c"));
    });
    r.add(QStringLiteral("HL7_GetMapToTable"), [](ProcedureCall& call) {
        call.resultSets << sqlSelect(call.connection,
                                     QStringLiteral("select MapToTable from map_to_table"));
    });
    return r;
}

} // namespace

EmbeddedSchema layerTestSchema()
{
    static const ProcedureRegistry procedures = makeProcedures();
    EmbeddedSchema s;
    s.hasSchema = [](Connection& c) {
        return c.tables().contains(QStringLiteral("test_items"), Qt::CaseInsensitive);
    };
    s.create = &create;
    s.procedures = &procedures;
    return s;
}

} // namespace ovhl7::test
