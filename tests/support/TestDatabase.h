#pragma once

#include "common/Settings.h"
#include "db/Connection.h"
#include "db/EmbeddedSchema.h"
#include "db/vdb.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace ovhl7::test {

// A fresh database for one test on one backend:
// - SQLite: a new file in a temporary program folder;
// - PostgreSQL: a new, uniquely named database on the server named by
//   OVHL7_TEST_PGHOST and OVHL7_TEST_PGPORT (role MYB1104UB0, which may
//   CREATE DATABASE), dropped again by the destructor;
// - SqlServer: the ODBC backend, tested without a SQL Server: such a
//   PostgreSQL database reached through the PostgreSQL ODBC driver, its
//   procedures being the database's own functions.
// With a schema it is created in the database as the program would find it
// (pass referenceSchema() for the reference database); without, the
// database is empty. connection() is open on it; settings() reaches it again.
//
//   TestDatabase db(GetParam(), schema);
//   OVHL7_REQUIRE_DATABASE(db);   // skips when no server is configured
class TestDatabase
{
  public:
    explicit TestDatabase(Backend backend, EmbeddedSchema schema = {});
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // False when the database could not be made; then unconfigured() tells
    // whether that is because no server was named (skip) or a failure.
    bool available() const { return problem_.isEmpty(); }
    bool unconfigured() const { return unconfigured_; }
    const QString& problem() const { return problem_; }

    Backend backend() const { return backend_; }
    Connection& connection() { return *connection_; }
    vdb settings() const; // the login, server and database of this one
    QString home() const; // the program folder (SQLite files live here)
    const QString& name() const { return name_; }
    // Points the program's settings at this server database as Database1.
    void useAsDatabase1(Settings& settings) const;

  private:
    void createPostgres();

    Backend backend_;
    EmbeddedSchema schema_;
    QTemporaryDir home_;
    QString name_;
    QString host_;
    int port_ = 0;
    bool unconfigured_ = false;
    bool created_ = false; // a PostgreSQL database to drop
    QString problem_;
    std::unique_ptr<Connection> connection_;
};

// The ODBC driver of the SqlServer variants (Debian's odbc-postgresql).
inline const QString OdbcTestDriver = QStringLiteral("PostgreSQL Unicode");

// A server for the PostgreSQL variants, from the environment: "host:port", or
// empty when OVHL7_TEST_PGHOST is not set.
QString postgresTestServer();

// Names parameterised tests by backend ("SQLite", "PostgreSQL").
std::string backendParamName(const ::testing::TestParamInfo<Backend>& info);

} // namespace ovhl7::test

namespace ovhl7 {
// Backend in test names and messages.
void PrintTo(Backend backend, std::ostream* os);
} // namespace ovhl7

// Skips the test when no server is configured for the backend; fails it
// when one is configured but the database could not be made.
#define OVHL7_REQUIRE_DATABASE(db)                                                                 \
    do {                                                                                           \
        if (!(db).available()) {                                                                   \
            if ((db).unconfigured())                                                               \
                GTEST_SKIP() << (db).problem().toStdString();                                      \
            FAIL() << (db).problem().toStdString();                                                \
        }                                                                                          \
    } while (0)
