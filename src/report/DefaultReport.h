#pragma once

#include <QString>

namespace ovhl7 {

// The voucher report's file name in the program folder.
inline QString reportFileName()
{
    return QStringLiteral("HL7Report.rpt");
}

// The report a new site starts with: the abstract's patient, visit,
// diagnoses and providers.
QString defaultReportText();

// Writes the default report into the program folder when it holds none;
// a site's own report is never touched. False when it could not be written.
bool ensureDefaultReport(const QString& home);

} // namespace ovhl7
