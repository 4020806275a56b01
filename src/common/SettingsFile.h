#pragma once

#include "common/Settings.h"

#include <QString>

namespace ovhl7 {

// OVHL7.INI in the program folder, section [HL7]. ReadINI also makes sure
// the LogData folder exists. Throws OvError when PrinterCount is not a number.
Settings ReadINI(const QString& home);

// Writes the keys in the fixed order SQLServer, Database1, Database2, Port,
// Quote, Test, SplitLog, PrinterCount, then Printers<i>/Copies<i>. Keys not
// written (e.g. printers beyond the new count) are left as they were.
void WriteINI(const QString& home, const Settings& settings);

QString iniPath(const QString& home);

} // namespace ovhl7
