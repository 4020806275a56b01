#pragma once

#include <QString>
#include <QVector>

namespace ovhl7 {

struct PrinterEntry
{
    QString deviceName;
    QString copies;
};

// In-memory copy of OVHL7.INI, section [HL7]. Flags are kept as the texts read
// and compared exactly with "Y" where used: "y" is not "Y".
struct Settings
{
    QString SQLServer;
    QString Database1;
    QString Database2;
    QString Port = QStringLiteral("2020");
    QString Test = QStringLiteral("N");
    QString Quote = QStringLiteral("N");
    QString SplitLog = QStringLiteral("N");
    // Our addition: which database engine serves Database1/Database2.
    // Empty means: SQLite when SQLServer is empty, SQL Server otherwise.
    QString Provider;
    // Our addition: the ODBC driver for SQL Server (empty: FreeTDS).
    QString OdbcDriver;
    bool printersConfigured = false;
    QVector<PrinterEntry> printers;
};

} // namespace ovhl7
