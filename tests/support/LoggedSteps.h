#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ovhl7::test {

class ServiceProcess;

// A query of one value on the program's SQLite file, and the value it must
// give (compared trimmed).
struct ValueCheck
{
    QString sql;
    QString expected;
};

// Every check gives exactly its one expected value.
void expectValues(const QString& databaseFile, const QList<ValueCheck>& checks);

// After a script of messages, one per step: the message log holds one row
// per step with that step's outcome ("Processed", "Not Processed"), and the
// daily log a line beginning with each non-empty logLines entry.
void expectLoggedSteps(const ServiceProcess& service, const QString& databaseFile,
                       const QStringList& outcomes, const QStringList& logLines);

} // namespace ovhl7::test
