#pragma once

#include <QString>

namespace ovhl7 {

// The keys that the database extracts from the import rows of the current
// message. Dates and times are the database's texts and compare as texts.
struct MessageKeys
{
    QString ChartNumber;
    QString AdmitDate;
    QString AdmitTime;
    QString DischargeDate;
    QString DischargeTime;
    QString InstitutionNumber; // "-1" or empty: institution unknown to the database
    QString Institution;       // as received
    QString CareType;          // one letter: the care programme
    QString ICDType;
    qint16 SiteID = 0;
    QString EncounterNumber;
    QString SpecialCase;
    qint32 HospitalID = 0;
};

} // namespace ovhl7
