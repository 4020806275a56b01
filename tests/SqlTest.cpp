// sqlSelect, sqlExecute and sqlScalar on SQLite run on the library's handle;
// what they give back and the failures they report must stay what Qt's
// driver gives for the same statement on the same connection.

#include "db/Sql.h"

#include "db/DatabaseError.h"
#include "db/OvError.h"
#include "support/TestDatabase.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace ovhl7;
using ovhl7::test::TestDatabase;

namespace {

class SqlTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(Backend::SQLite);
        OVHL7_REQUIRE_DATABASE(*db);
        sqlExecute(conn(), "create table t (id integer primary key, name varchar(10) not null, "
                           "amount real, data blob)");
        sqlExecute(conn(), "insert into t (name, amount, data) values ('a', 1.5, x'00ff'), "
                           "('b', null, null), ('c', 2, 'text')");
    }
    Connection& conn() { return db->connection(); }

    // The rows as the driver reads them.
    ResultSet throughDriver(const QString& sql, const QVariantList& values)
    {
        QSqlQuery q(conn().database());
        EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ResultSet rs;
        for (int i = 0; i < q.record().count(); ++i)
            rs.columns << q.record().fieldName(i);
        while (q.next()) {
            QVector<QVariant> row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            rs.rows << row;
        }
        return rs;
    }

    std::unique_ptr<TestDatabase> db;
};

void expectSameValues(const ResultSet& got, const ResultSet& want, const QString& sql)
{
    ASSERT_EQ(got.columns, want.columns) << sql.toStdString();
    ASSERT_EQ(got.rows.size(), want.rows.size()) << sql.toStdString();
    for (int r = 0; r < want.rows.size(); ++r) {
        for (int c = 0; c < want.columns.size(); ++c) {
            const QVariant& g = got.rows[r][c];
            const QVariant& w = want.rows[r][c];
            const std::string where =
                sql.toStdString() + " row " + std::to_string(r) + " column " + std::to_string(c);
            EXPECT_EQ(g.typeId(), w.typeId()) << where;
            EXPECT_EQ(g.isNull(), w.isNull()) << where;
            EXPECT_EQ(g.toString().isNull(), w.toString().isNull()) << where;
            EXPECT_EQ(g, w) << where;
        }
    }
}

TEST_F(SqlTest, RowsHaveTheDriversTypesAndNulls)
{
    const QString queries[] = {
        "select * from t order by id",
        "select id as \"the id\", upper(name) n, amount * 2, length(data) from t order by id",
        "select 'é€ 𝄞', 1e300, -9223372036854775807, null, x''",
        "select name from t where id > 99", // no rows: the columns only
    };
    for (const QString& sql : queries) {
        const ResultSet want = throughDriver(sql, {});
        expectSameValues(sqlSelect(conn(), sql), want, sql);
    }
}

TEST_F(SqlTest, BoundValuesAreStoredAsTheDriverStoresThem)
{
    const QVariant values[] = {
        QVariant(42),
        QVariant(true),
        QVariant(qlonglong(1) << 40),
        QVariant(2.25),
        QVariant(uint(4000000000u)),
        QVariant(QString("text")),
        QVariant(QString("")),
        QVariant(QString()),
        QVariant(QByteArray("\x01\x02", 2)),
        QVariant(QByteArray()),
        QVariant(QDateTime(QDate(2026, 12, 12), QTime(9, 30, 1, 5))),
        QVariant(QTime(23, 59)),
        QVariant(QDate(2026, 1, 2)),
        QVariant(QDateTime()),
        QVariant(),
        QVariant(QMetaType::fromType<int>()),
    };
    const QString sql = "select ?, typeof(?)";
    for (const QVariant& v : values) {
        const ResultSet want = throughDriver(sql, {v, v});
        expectSameValues(sqlSelect(conn(), sql, {v, v}), want, sql + " with " + v.typeName());
        const QVariant scalar = sqlScalar(conn(), sql, {v, v});
        EXPECT_EQ(scalar.typeId(), want.rows[0][0].typeId()) << v.typeName();
        EXPECT_EQ(scalar, want.rows[0][0]) << v.typeName();
    }
}

TEST_F(SqlTest, ScalarOfNoRowIsAnInvalidValue)
{
    const QVariant v = sqlScalar(conn(), "select name from t where id = ?", {99});
    EXPECT_FALSE(v.isValid());
    EXPECT_EQ(sqlScalar(conn(), "select name from t where id = ?", {2}).toString(), "b");
}

TEST_F(SqlTest, ExecuteCountsTheChangedRows)
{
    EXPECT_EQ(sqlExecute(conn(), "update t set amount = ? where id >= ?", {7, 2}), 2);
    EXPECT_EQ(sqlExecute(conn(), "delete from t where id = ?", {99}), 0);
    EXPECT_EQ(sqlScalar(conn(), "select sum(amount) from t").toDouble(), 15.5);
}

// Failures keep the driver's words: the same statement through the driver
// gives the expected error.
TEST_F(SqlTest, FailuresReadAsThroughTheDriver)
{
    struct Case
    {
        QString sql;
        QVariantList values;
    };
    const Case cases[] = {
        {"insert into t (name) values (?)", {QVariant(QString())}}, // not null
        {"insert into t (id, name) values (?, ?)", {1, "dup"}},     // primary key
        {"select nothing from t", {}},                              // no such column
        {"select * from missing_table", {}},
        {"create table u (x); create table v (x)", {}}, // several statements
        {"select ? from t", {}},                        // a value too few
        {"select 1", {1}},                              // a value too many
    };
    for (const Case& c : cases) {
        QSqlQuery q(conn().database());
        const bool ok = q.prepare(c.sql) && [&] {
            for (int i = 0; i < c.values.size(); ++i)
                q.bindValue(i, c.values[i]);
            return q.exec();
        }();
        ASSERT_FALSE(ok) << c.sql.toStdString();
        const OvError want = databaseError(conn(), q.lastError());
        q.finish();
        for (int how = 0; how < 3; ++how) {
            try {
                if (how == 0)
                    sqlSelect(conn(), c.sql, c.values);
                else if (how == 1)
                    sqlExecute(conn(), c.sql, c.values);
                else
                    sqlScalar(conn(), c.sql, c.values);
                ADD_FAILURE() << "no failure for " << c.sql.toStdString();
            } catch (const OvError& e) {
                EXPECT_EQ(e.number(), want.number()) << c.sql.toStdString();
                EXPECT_EQ(e.description(), want.description()) << c.sql.toStdString();
            }
        }
    }
    EXPECT_FALSE(sqlScalar(conn(), "select 1 from sqlite_master where name = 'u'").isValid())
        << "nothing of a refused text of several statements is run";
    EXPECT_EQ(sqlScalar(conn(), "select count(*) from t").toInt(), 3);
}

} // namespace
