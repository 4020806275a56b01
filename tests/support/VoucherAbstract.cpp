/*
 * Writes one patient's rows into a reference database in foreign-key order and builds the
 * admission message that matches them. insert() adds the patient and reads back the PatientID the
 * database assigned. It then adds the abstract, reads back its AbstractID, and attaches the
 * diagnoses and the provider to that id. admission() needs no connection and shares only the chart
 * number with insert().
 */
#include "VoucherAbstract.h"

#include "db/Sql.h"

#include <QDate>
#include <QStringList>
#include <QTime>

namespace ovhl7::test {

qint32 VoucherAbstract::insert(Connection& c)
{
    sqlExecute(c,
               "insert into CM_CPI (ChartNumber, HospitalID, LastName, FirstName, BirthDate, "
               "Gender) values (?, ?, ?, ?, ?, ?)",
               {Chart, 1, "O'HARA & SONS", "JANE", QDate(1970, 1, 1), "F"});
    // The patient's key is not supplied by the insert above, so it is read back by chart number
    // before the abstract row can refer to it.
    const QVariant patient =
        sqlScalar(c, "select PatientID from CM_CPI where ChartNumber = ?", {Chart});
    sqlExecute(c,
               "insert into AB_abstract (PatientID, ChartNumber, HospitalID, InstitutionNumber, "
               "EncounterNumber, AdmitDate, AdmitTime) values (?, ?, ?, ?, ?, ?, ?)",
               {patient, Chart, 1, 1001, "E123", QDate(2026, 12, 12), QTime(9, 30)});
    // max() keeps the query to one value even if the chart already has abstracts, and returns the
    // highest AbstractID among them.
    const qint32 id =
        sqlScalar(c, "select max(AbstractID) from AB_abstract where ChartNumber = ?", {Chart})
            .toInt();
    const char* codes[] = {FirstDiagnosis, SecondDiagnosis};
    // The two arrays pair by index, so occurrence 1 gets the first diagnosis with type "M" and
    // occurrence 2 gets the second with type "1".
    const char* types[] = {"M", "1"};
    for (int i = 0; i < 2; ++i) {
        sqlExecute(c,
                   "insert into AB_diagnosis (AbstractID, Diagnosisoccurrence, DiagnosisCode, "
                   "DiagnosisType) values (?, ?, ?, ?)",
                   {id, i + 1, codes[i], types[i]});
    }
    sqlExecute(c,
               "insert into AB_Provider (AbstractID, ProviderOccurrence, ProviderNumber, "
               "ProviderType) values (?, ?, ?, ?)",
               {id, 1, Provider, 1});
    return id;
}

QString VoucherAbstract::admission()
{
    // Segments are joined with a bare CR, the HL7 segment terminator, and no CR follows PV1. PID-3
    // carries the same chart number that insert() stores, so the message matches the stored
    // patient.
    return QStringList{"MSH|^~\\&|REG|GENHOSP|OVHL7|ORVANE|20261212093000||ADT^A01|CTRL1|P|2.3",
                       "EVN|A01|20261212093000",
                       QStringLiteral("PID|1||%1^^^GENHOSP^MR||O'HARA^JANE||19700101|F").arg(Chart),
                       "PV1|1|I|W1^101^A^GENHOSP"}
        .join('\r');
}

} // namespace ovhl7::test
