/*
 * Assertion helpers over the program's SQLite file and the service's daily log. expectValues runs
 * each one-value query and compares its first column, trimmed. expectLoggedSteps pairs the rows of
 * HL7_MessageLog, in LogID order, with the expected outcomes step by step, and looks for each
 * non-empty prefix anywhere in the log.
 */
#include "LoggedSteps.h"

#include "ServiceProcess.h"
#include "SqliteRows.h"

#include <gtest/gtest.h>

namespace ovhl7::test {

void expectValues(const QString& databaseFile, const QList<ValueCheck>& checks)
{
    for (const ValueCheck& c : checks) {
        QString error;
        const QList<SqliteRow> value = sqliteRows(databaseFile, c.sql, {}, &error);
        // An ASSERT leaves the function, so the first query that errors or gives other than one
        // row stops the remaining checks.
        ASSERT_EQ(error, "") << c.sql.toStdString();
        ASSERT_EQ(value.size(), 1) << c.sql.toStdString();
        EXPECT_EQ(value[0].value(0).toString().trimmed().toStdString(), c.expected.toStdString())
            << c.sql.toStdString();
    }
}

void expectLoggedSteps(const ServiceProcess& service, const QString& databaseFile,
                       const QStringList& outcomes, const QStringList& logLines)
{
    const QStringList log = QString::fromUtf8(service.dailyLog()).split(QStringLiteral("\r\n"));
    QString error;
    const QList<SqliteRow> rows = sqliteRows(
        databaseFile, "select ProcessFlag from HL7_MessageLog order by LogID", {}, &error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(rows.size(), outcomes.size());
    for (int i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(QStringLiteral("step %1").arg(i).toStdString());
        EXPECT_EQ(rows[i].value("ProcessFlag").toString(), outcomes[i]);
        // An empty entry, or an index past the end of logLines (value() gives an empty string),
        // skips the log check for that step.
        if (logLines.value(i).isEmpty())
            continue;
        bool found = false;
        // The whole log is searched for each step, so the expected lines need not appear in step
        // order.
        for (const QString& line : log)
            found = found || line.startsWith(logLines[i]);
        EXPECT_TRUE(found) << logLines[i].toStdString();
    }
}

} // namespace ovhl7::test
