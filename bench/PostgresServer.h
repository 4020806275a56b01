#pragma once

#include <QString>

namespace ovhl7::bench {

// The PostgreSQL server the benchmarks may use: OVHL7_TEST_PGHOST and
// OVHL7_TEST_PGPORT, as for the tests. Empty host when not set.
struct PostgresServer
{
    QString host;
    int port = 0;

    static PostgresServer fromEnvironment();
    bool configured() const { return !host.isEmpty() && port != 0; }
    QString address() const { return host + u':' + QString::number(port); }

    // Runs sql in the server's "postgres" database with the program's
    // login; the failure's text, or empty.
    QString adminExec(const QString& sql) const;
    // A new database name, unique to this run.
    static QString freshName(const char* prefix);
};

} // namespace ovhl7::bench
