/*
 * Turns failures reported through Qt's SQL drivers, or by SQLite directly, into OvError, checking
 * for the time-out first. An expired deadline on the connection counts as a time-out even when the
 * database reported something else. A command cut short therefore always gives the same error.
 */
#include "db/DatabaseError.h"

#include "db/Connection.h"

#include <QSqlError>
#include <sqlite3.h>

namespace ovhl7 {

namespace {
const QString TimeoutText = QStringLiteral("Query timeout expired");
constexpr int SqliteInterrupt = 9; // SQLITE_INTERRUPT
} // namespace

bool isTimeoutError(const Connection& connection, const QSqlError& error)
{
    switch (connection.backend()) {
    case Backend::PostgreSQL:
        return error.nativeErrorCode() == QLatin1String("57014");
    case Backend::SQLite:
        // The code arrives as text, so it is parsed. A non-number parses as 0 and does not match.
        return error.nativeErrorCode().toInt() == SqliteInterrupt;
    case Backend::SqlServer:
        return error.nativeErrorCode() == QLatin1String("HYT00");
    }
    return false;
}

OvError databaseError(const Connection& connection, const QSqlError& error)
{
    if (isTimeoutError(connection, error) || connection.deadlineExpired())
        return OvError(ErrorNumbers::CommandTimeout, TimeoutText);
    QString text = error.databaseText().trimmed();
    // When the driver gives no database text, its own text is used instead.
    if (text.isEmpty())
        text = error.text().trimmed();
    // Qt's SQLite driver files every failed step under ConnectionError; a
    // file has no connection to lose.
    if (error.type() == QSqlError::ConnectionError && connection.backend() != Backend::SQLite)
        return OvError(ErrorNumbers::ProviderFailure, text);
    return OvError(ErrorNumbers::CommandFailed, text);
}

OvError sqliteError(const Connection& connection, int resultCode)
{
    // The low byte is the primary result code, so extended codes built on the interrupt match too.
    if ((resultCode & 0xff) == SqliteInterrupt || connection.deadlineExpired())
        return OvError(ErrorNumbers::CommandTimeout, TimeoutText);
    sqlite3* h = connection.sqliteHandle();
    // Without a handle there is no last message, so the library's generic text for the code is
    // used.
    const QString text = h ? QString::fromUtf8(sqlite3_errmsg(h)).trimmed()
                           : QString::fromUtf8(sqlite3_errstr(resultCode));
    return OvError(ErrorNumbers::CommandFailed, text);
}

} // namespace ovhl7
