/*
 * Reads the operations keys of section [HL7] of OVHL7.INI into an OperationsSettings, one read per
 * key, each value trimmed of its surrounding blanks.
 */
#include "common/OperationsSettings.h"

#include "common/IniFile.h"
#include "common/SettingsFile.h"

namespace ovhl7 {

OperationsSettings ReadOperationsSettings(const QString& home)
{
    const IniFile ini(iniPath(home));
    const QString section = QStringLiteral("HL7");
    // Unlike readKey in SettingsFile.cpp, nothing here cuts a value at 49 characters, because
    // paths and address lists may be longer.
    auto read = [&](const char* key) { return ini.value(section, QLatin1String(key)).trimmed(); };
    OperationsSettings s;
    s.ListenAddress = read("ListenAddress");
    s.AllowedSenders = read("AllowedSenders");
    s.IdleTimeout = read("IdleTimeout");
    s.NextMessageSpin = read("NextMessageSpin");
    s.MetricsPort = read("MetricsPort");
    s.TlsCertificate = read("TlsCertificate");
    s.TlsKey = read("TlsKey");
    s.TlsClientCA = read("TlsClientCA");
    return s;
}

} // namespace ovhl7
