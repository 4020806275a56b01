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
    // Our additions for senders that misbehave, as read (numbers are checked
    // where they are used):
    // unframed, milliseconds without a byte after which a message is whole;
    QString QuietInterval = QStringLiteral("100");
    // Our addition: days within which a message received again (same sender,
    // control id and text) is not applied again; 0 turns the check off.
    QString DuplicateDays = QStringLiteral("7");
    // seconds a begun message may take to arrive whole;
    QString IncompleteTimeout = QStringLiteral("60");
    // seconds an unsent acknowledgement may wait for the sender to read it;
    QString SendTimeout = QStringLiteral("60");
    // seconds one message may wait for its database before the program gives
    // up on it and ends (0: no limit); under the service's watchdog time.
    QString DatabaseTimeout = QStringLiteral("540");
    bool printersConfigured = false;
    QVector<PrinterEntry> printers;
};

} // namespace ovhl7
