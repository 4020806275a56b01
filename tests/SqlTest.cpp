// sqlSelect, sqlExecute and sqlScalar on SQLite: the values they give back
// (types and nulls as the rest of the interface reads them) and the
// failures they report.

#include "db/Sql.h"

#include "db/OvError.h"
#include "support/TestDatabase.h"

#include <QDateTime>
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
        // Each test gets a fresh SQLite table, and the later checks depend on these exact rows: id
        // 1 is ('a', 1.5, x'00ff'), id 2 is ('b', null, null) and id 3 is ('c', 2, 'text').
        sqlExecute(conn(), "create table t (id integer primary key, name varchar(10) not null, "
                           "amount real, data blob)");
        // Row 3 stores the integer 2 in a real column and a text in a blob column. SQLite's
        // affinity turns the 2 into 2.0, while the blob column keeps the text as text, which is
        // why they read back as Double and QString.
        sqlExecute(conn(), "insert into t (name, amount, data) values ('a', 1.5, x'00ff'), "
                           "('b', null, null), ('c', 2, 'text')");
    }
    Connection& conn() { return db->connection(); }

    std::unique_ptr<TestDatabase> db;
};

// A null column reads as a null text, whatever the column's type.
void expectNullText(const QVariant& v, const std::string& where)
{
    EXPECT_EQ(v.typeId(), QMetaType::QString) << where;
    EXPECT_TRUE(v.isNull()) << where;
}

TEST_F(SqlTest, RowsHaveTheirStoredTypesAndNulls)
{
    const ResultSet all = sqlSelect(conn(), "select * from t order by id");
    EXPECT_EQ(all.columns, QStringList({"id", "name", "amount", "data"}));
    ASSERT_EQ(all.rows.size(), 3);
    // Integer columns come back as 64-bit LongLong, not int.
    EXPECT_EQ(all.rows[0][0].typeId(), QMetaType::LongLong);
    EXPECT_EQ(all.rows[0][0].toLongLong(), 1);
    EXPECT_EQ(all.rows[0][1], QVariant(QString("a")));
    EXPECT_EQ(all.rows[0][2], QVariant(1.5));
    EXPECT_EQ(all.rows[0][3], QVariant(QByteArray("\x00\xff", 2)));
    expectNullText(all.rows[1][2], "null real");
    expectNullText(all.rows[1][3], "null blob");
    EXPECT_EQ(all.rows[2][2].typeId(), QMetaType::Double); // 2 stored as real
    EXPECT_EQ(all.rows[2][3], QVariant(QString("text")));  // text kept in a blob column

    // The third column's name is left unchecked because SQLite names an unaliased expression
    // itself. For id 1 the amount 1.5 is doubled to 3.0.
    const ResultSet named = sqlSelect(
        conn(), "select id as \"the id\", upper(name) n, amount * 2 from t where id = ?", {1});
    EXPECT_EQ(named.columns.mid(0, 2), QStringList({"the id", "n"}));
    EXPECT_EQ(named.rows[0][1], QVariant(QString("A")));
    EXPECT_EQ(named.rows[0][2], QVariant(3.0));

    // Edge literals: a character outside the basic plane, 1e300, and -9223372036854775807, which
    // keeps its LongLong type. The empty blob x'' reads as an empty QByteArray rather than as
    // null.
    const ResultSet literals =
        sqlSelect(conn(), "select 'é€ 𝄞', 1e300, -9223372036854775807, null, x''");
    EXPECT_EQ(literals.rows[0][0], QVariant(QString("é€ 𝄞")));
    EXPECT_EQ(literals.rows[0][1], QVariant(1e300));
    EXPECT_EQ(literals.rows[0][2], QVariant(qlonglong(-9223372036854775807LL)));
    expectNullText(literals.rows[0][3], "null literal");
    EXPECT_EQ(literals.rows[0][4].typeId(), QMetaType::QByteArray);
    EXPECT_TRUE(literals.rows[0][4].toByteArray().isEmpty());

    // Column names are reported even when the query returns no rows.
    const ResultSet none = sqlSelect(conn(), "select name from t where id > 99");
    EXPECT_EQ(none.columns, QStringList({"name"})) << "the columns of a query without rows";
    EXPECT_TRUE(none.rows.isEmpty());
}

TEST_F(SqlTest, BoundValuesAreStoredByTheirType)
{
    struct Case
    {
        const char* name;
        QVariant value;
        const char* storedAs; // SQLite's typeof()
        QVariant readBack;    // null: a null text
    };
    // Each value is bound, its SQLite storage class is checked, and it is read back through both
    // sqlSelect and sqlScalar. UInt 4000000000 does not fit in an int but returns as LongLong.
    // Date and time values are bound as ISO text with milliseconds. Null QString, null QByteArray,
    // an invalid QDateTime, an invalid QVariant and a typed null int all store null.
    const Case cases[] = {
        {"Int", 42, "integer", qlonglong(42)},
        {"Bool", true, "integer", qlonglong(1)},
        {"LongLong", qlonglong(1) << 40, "integer", qlonglong(1) << 40},
        {"Double", 2.25, "real", 2.25},
        {"UInt", uint(4000000000u), "integer", qlonglong(4000000000LL)},
        {"Text", QString("text"), "text", QString("text")},
        {"EmptyText", QString(""), "text", QString("")},
        {"NonAsciiText", QString("é€ 𝄞"), "text", QString("é€ 𝄞")},
        {"AsciiThenNot", QString("O'Brien^é"), "text", QString("O'Brien^é")},
        {"NotAsciiAmongManyLetters", QString("ward 3, Äskulap wing"), "text",
         QString("ward 3, Äskulap wing")},
        {"NullText", QString(), "null", {}},
        {"Bytes", QByteArray("\x01\x02", 2), "blob", QByteArray("\x01\x02", 2)},
        {"NullBytes", QByteArray(), "null", {}},
        {"DateTime", QDateTime(QDate(2026, 12, 12), QTime(9, 30, 1, 5)), "text",
         QString("2026-12-12T09:30:01.005")},
        {"Time", QTime(23, 59), "text", QString("23:59:00.000")},
        {"Date", QDate(2026, 1, 2), "text", QString("2026-01-02")},
        {"InvalidDateTime", QDateTime(), "null", {}},
        {"Invalid", QVariant(), "null", {}},
        {"NullInt", QVariant(QMetaType::fromType<int>()), "null", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value is passed twice because each ? takes its own bound value.
        const ResultSet rs = sqlSelect(conn(), "select ?, typeof(?)", {c.value, c.value});
        ASSERT_EQ(rs.rows.size(), 1);
        EXPECT_EQ(rs.rows[0][1].toString().toStdString(), c.storedAs);
        const QVariant scalar = sqlScalar(conn(), "select ?", {c.value});
        // Both read paths must give the same type and value.
        for (const QVariant& got : {rs.rows[0][0], scalar}) {
            if (c.readBack.isNull()) {
                expectNullText(got, c.name);
            } else {
                EXPECT_EQ(got.typeId(), c.readBack.typeId());
                EXPECT_EQ(got, c.readBack);
            }
        }
    }
}

// The same query text after its table changed shape: the columns are those
// of the table now, not those the query had before.
TEST_F(SqlTest, ColumnsFollowTheTableWhenItChanges)
{
    EXPECT_EQ(sqlSelect(conn(), "select * from t where id = 1").columns,
              QStringList({"id", "name", "amount", "data"}));
    sqlExecute(conn(), "alter table t add column note varchar(20)");
    sqlExecute(conn(), "alter table t rename column amount to total");
    const ResultSet after = sqlSelect(conn(), "select * from t where id = 1");
    EXPECT_EQ(after.columns, QStringList({"id", "name", "total", "data", "note"}));
    ASSERT_EQ(after.rows.size(), 1);
    // The row is as wide as the new column list, not the old four.
    EXPECT_EQ(after.rows[0].size(), 5);
}

TEST_F(SqlTest, ScalarOfNoRowIsAnInvalidValue)
{
    // When no row matches, the result is an invalid QVariant. This differs from a null column,
    // which reads as a null text.
    const QVariant v = sqlScalar(conn(), "select name from t where id = ?", {99});
    EXPECT_FALSE(v.isValid());
    EXPECT_EQ(sqlScalar(conn(), "select name from t where id = ?", {2}).toString(), "b");
}

TEST_F(SqlTest, ExecuteCountsTheChangedRows)
{
    // Rows with id >= 2 are ids 2 and 3, so the count is 2. Afterwards the sum is 1.5 + 7 + 7 =
    // 15.5. Deleting a missing id counts 0 rather than failing.
    EXPECT_EQ(sqlExecute(conn(), "update t set amount = ? where id >= ?", {7, 2}), 2);
    EXPECT_EQ(sqlExecute(conn(), "delete from t where id = ?", {99}), 0);
    EXPECT_EQ(sqlScalar(conn(), "select sum(amount) from t").toDouble(), 15.5);
}

// Every refusal is the database's, with its own words, whichever of the three
// runs the text; nothing of a refused text is run.
TEST_F(SqlTest, FailuresCarryTheDatabasesReason)
{
    struct Case
    {
        QString sql;
        QVariantList values;
        QString reason;
    };
    // The cases cover a null name against NOT NULL, id 1 duplicated, two statements in one text,
    // and a parameter count that is wrong in either direction.
    const Case cases[] = {
        {"insert into t (name) values (?)", {QVariant(QString())}, "NOT NULL constraint failed"},
        {"insert into t (id, name) values (?, ?)", {1, "dup"}, "UNIQUE constraint failed"},
        {"select nosuchcolumn from t", {}, "no such column: nosuchcolumn"},
        {"select * from missing_table", {}, "no such table: missing_table"},
        {"create table u (x); create table v (x)", {}, "multiple statements"},
        {"select ? from t", {}, "Parameter count mismatch"},
        {"select 1", {1}, "Parameter count mismatch"},
    };
    for (const Case& c : cases) {
        // Runs each text through sqlSelect, sqlExecute and sqlScalar in turn, so that all three
        // report the same error number and reason.
        for (int how = 0; how < 3; ++how) {
            SCOPED_TRACE(c.sql.toStdString() + " #" + std::to_string(how));
            try {
                if (how == 0)
                    sqlSelect(conn(), c.sql, c.values);
                else if (how == 1)
                    sqlExecute(conn(), c.sql, c.values);
                else
                    sqlScalar(conn(), c.sql, c.values);
                // This is reached only when the call returned without throwing.
                ADD_FAILURE() << "no failure";
            } catch (const OvError& e) {
                EXPECT_EQ(e.number(), ErrorNumbers::CommandFailed);
                EXPECT_TRUE(e.description().contains(c.reason)) << e.description().toStdString();
            }
        }
    }
    // Table u is absent, so the first of the two create statements was not run either. The
    // unchanged count of 3 shows that the refused inserts added nothing.
    EXPECT_FALSE(sqlScalar(conn(), "select 1 from sqlite_master where name = 'u'").isValid());
    EXPECT_EQ(sqlScalar(conn(), "select count(*) from t").toInt(), 3);
}

TEST_F(SqlTest, ClosedConnectionIsRefused)
{
    // After close, a call fails as ConnectionUnusable, not as CommandFailed.
    conn().close();
    try {
        sqlSelect(conn(), "select 1");
        ADD_FAILURE() << "no failure";
    } catch (const OvError& e) {
        EXPECT_EQ(e.number(), ErrorNumbers::ConnectionUnusable);
    }
}

} // namespace
