/*
 * Supplies the voucher report a new site starts with and writes it into the program folder only
 * when no report file is there yet. defaultReportText returns the whole template: header lines,
 * three queries keyed on @AbstractID, and an HTML layout built from the placeholders the renderer
 * fills. ensureDefaultReport checks for the file first and then creates it with NewOnly, so an
 * existing file is not overwritten.
 */
#include "report/DefaultReport.h"

#include <QDir>
#include <QFile>

namespace ovhl7 {

QString defaultReportText()
{
    // The text must stay acceptable to ReportTemplate::parse: its header lines begin with "#" and
    // are skipped, each [query NAME] needs SQL, query names must differ ignoring case, and
    // everything after [layout] is taken as HTML, where each {{query.Column}} has to name a column
    // its query returns.
    return QStringLiteral(
        R"(# HL7Report.rpt: the voucher printed for an abstract the interface applied.
#
# [query NAME] sections hold one SQL query each, run on the database the
# message was applied to; @AbstractID is replaced by the abstract's
# identifier as a bound parameter. The [layout] section, to the end of the
# file, is HTML: {{NAME.Column}} is a column of the query's first row,
# {{#NAME}}...{{/NAME}} repeats its text for every row, and {{Column}}
# inside it is the column of that row.

[query abstract]
select a.AbstractID, a.ChartNumber, a.EncounterNumber, a.AdmitDate, a.AdmitTime,
       a.DischargeDate, a.DischargeTime, a.AdmitCategory,
       p.LastName, p.FirstName, p.BirthDate, p.Gender, p.HealthCardNumber,
       i.InstitutionCode, i.InstitutionName
  from AB_abstract a
  left join CM_CPI p on p.PatientID = a.PatientID
  left join HL7_Institution i on i.InstitutionNumber = a.InstitutionNumber
 where a.AbstractID = @AbstractID

[query diagnoses]
select Diagnosisoccurrence, DiagnosisType, DiagnosisPrefix, DiagnosisCode
  from AB_diagnosis
 where AbstractID = @AbstractID
 order by Diagnosisoccurrence

[query providers]
select ProviderOccurrence, ProviderNumber, ProviderType, ProviderService
  from AB_Provider
 where AbstractID = @AbstractID
 order by ProviderOccurrence

[layout]
<html>
<body>
<h2>Voucher: {{abstract.InstitutionName}} ({{abstract.InstitutionCode}})</h2>
<table cellpadding="3">
<tr><td><b>Chart number</b></td><td>{{abstract.ChartNumber}}</td>
    <td><b>Encounter</b></td><td>{{abstract.EncounterNumber}}</td></tr>
<tr><td><b>Patient</b></td><td>{{abstract.LastName}}, {{abstract.FirstName}}</td>
    <td><b>Born</b></td><td>{{abstract.BirthDate}} {{abstract.Gender}}</td></tr>
<tr><td><b>Health card</b></td><td>{{abstract.HealthCardNumber}}</td>
    <td><b>Abstract</b></td><td>{{abstract.AbstractID}}</td></tr>
<tr><td><b>Admitted</b></td><td>{{abstract.AdmitDate}} {{abstract.AdmitTime}}</td>
    <td><b>Discharged</b></td><td>{{abstract.DischargeDate}} {{abstract.DischargeTime}}</td></tr>
</table>
<h3>Diagnoses</h3>
<table border="1" cellspacing="0" cellpadding="3">
<tr><th>#</th><th>Type</th><th>Prefix</th><th>Code</th></tr>
{{#diagnoses}}<tr><td>{{Diagnosisoccurrence}}</td><td>{{DiagnosisType}}</td><td>{{DiagnosisPrefix}}</td><td>{{DiagnosisCode}}</td></tr>
{{/diagnoses}}</table>
<h3>Providers</h3>
<table border="1" cellspacing="0" cellpadding="3">
<tr><th>#</th><th>Provider</th><th>Type</th><th>Service</th></tr>
{{#providers}}<tr><td>{{ProviderOccurrence}}</td><td>{{ProviderNumber}}</td><td>{{ProviderType}}</td><td>{{ProviderService}}</td></tr>
{{/providers}}</table>
</body>
</html>
)");
}

bool ensureDefaultReport(const QString& home)
{
    // The file name comes from reportFileName, so printing and this check look at the same file.
    const QString path = QDir(home).filePath(reportFileName());
    // Any existing file counts as success, even one that is not a valid report; that only shows
    // when ReportTemplate::read parses it at print time.
    if (QFile::exists(path))
        return true;
    QFile file(path);
    // NewOnly makes the open fail if the file appeared after the exists check, so that file is
    // left as it is and false is returned.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // Success is any write result that is not negative; QIODevice::write returns -1 on error.
    return file.write(defaultReportText().toUtf8()) >= 0;
}

} // namespace ovhl7
