/*
 * Loads and saves section [HL7] of OVHL7.INI in the program folder. ReadINI fills a Settings
 * through readKey, which falls back to the given default and cuts every value to 49 characters. It
 * then reads PrinterCount and that many Printers/Copies pairs, and creates the LogData folder.
 * WriteINI writes the core keys and the printer list and saves the file once at the end. The
 * timeouts, Provider and OdbcDriver are only ever read here.
 */
#include "common/SettingsFile.h"

#include "common/IniFile.h"
#include "db/OvError.h"

#include <QDir>

namespace ovhl7 {

namespace {

const QString Section = QStringLiteral("HL7");

// Profile reads go through a 50-character buffer: at most 49 characters of a
// value survive.
constexpr int ValueBuffer = 50;

QString readKey(const IniFile& ini, const QString& key, const QString& defaultValue)
{
    // The default goes through the same cut as a value read from the file. For example, a
    // 60-character server name keeps only its first 49 characters.
    return ini.value(Section, key, defaultValue).left(ValueBuffer - 1);
}

} // namespace

QString iniPath(const QString& home)
{
    return QDir(home).filePath(QStringLiteral("OVHL7.INI"));
}

Settings ReadINI(const QString& home)
{
    const IniFile ini(iniPath(home));
    Settings s;
    s.SQLServer = readKey(ini, QStringLiteral("SQLServer"), {});
    s.Database1 = readKey(ini, QStringLiteral("Database1"), {});
    // A test database without a production database makes no sense.
    s.Database2 = s.Database1.isEmpty() ? QString() : readKey(ini, QStringLiteral("Database2"), {});
    s.Port = readKey(ini, QStringLiteral("Port"), QStringLiteral("2020"));
    // Only Test is trimmed, so " Y" still matches "Y" for it. Quote and SplitLog keep any blanks
    // they were written with.
    s.Test = readKey(ini, QStringLiteral("Test"), QStringLiteral("N")).trimmed();
    s.Quote = readKey(ini, QStringLiteral("Quote"), QStringLiteral("N"));
    s.SplitLog = readKey(ini, QStringLiteral("SplitLog"), QStringLiteral("N"));
    s.Provider = readKey(ini, QStringLiteral("Provider"), {});
    s.OdbcDriver = readKey(ini, QStringLiteral("OdbcDriver"), {});
    // The struct's own initial values (100, 7, 60, 60, 540) serve as the fallbacks, so each
    // default is stated in one place.
    s.QuietInterval = readKey(ini, QStringLiteral("QuietInterval"), s.QuietInterval);
    s.DuplicateDays = readKey(ini, QStringLiteral("DuplicateDays"), s.DuplicateDays);
    s.IncompleteTimeout = readKey(ini, QStringLiteral("IncompleteTimeout"), s.IncompleteTimeout);
    s.SendTimeout = readKey(ini, QStringLiteral("SendTimeout"), s.SendTimeout);
    s.DatabaseTimeout = readKey(ini, QStringLiteral("DatabaseTimeout"), s.DatabaseTimeout);

    const QString countText = readKey(ini, QStringLiteral("PrinterCount"), QStringLiteral("0"));
    bool ok = false;
    const int count = countText.toInt(&ok);
    // An absent PrinterCount reads as "0". Text such as "two" fails toInt, and then the whole read
    // throws.
    if (!ok)
        throw Errors::typeMismatch();
    // A zero or negative count means no printers are configured, and the loop below does not run.
    s.printersConfigured = count >= 1;
    for (int i = 1; i <= count; ++i) {
        s.printers.append({readKey(ini, QStringLiteral("Printers%1").arg(i), {}),
                           readKey(ini, QStringLiteral("Copies%1").arg(i), {})});
    }

    QDir dir(home);
    if (!dir.exists(QStringLiteral("LogData")))
        dir.mkpath(QStringLiteral("LogData"));
    return s;
}

void WriteINI(const QString& home, const Settings& s)
{
    IniFile ini(iniPath(home));
    ini.setValue(Section, QStringLiteral("SQLServer"), s.SQLServer);
    ini.setValue(Section, QStringLiteral("Database1"), s.Database1);
    ini.setValue(Section, QStringLiteral("Database2"), s.Database2);
    ini.setValue(Section, QStringLiteral("Port"), s.Port);
    ini.setValue(Section, QStringLiteral("Quote"), s.Quote);
    ini.setValue(Section, QStringLiteral("Test"), s.Test);
    ini.setValue(Section, QStringLiteral("SplitLog"), s.SplitLog);
    ini.setValue(Section, QStringLiteral("PrinterCount"), QString::number(s.printers.size()));
    // The file numbers printers from 1, so entry 0 is written as Printers1 and Copies1.
    for (int i = 0; i < s.printers.size(); ++i) {
        ini.setValue(Section, QStringLiteral("Printers%1").arg(i + 1), s.printers[i].deviceName);
        ini.setValue(Section, QStringLiteral("Copies%1").arg(i + 1), s.printers[i].copies);
    }
    ini.save();
}

} // namespace ovhl7
