#pragma once

#include "refdb/ImportedMessage.h"

#include <QString>
#include <QStringList>

namespace ovhl7 {

// The values that identify the current message, read from its import rows
// by ordinary HL7 v2 positions. The first position that holds a value wins:
//
//   chart number     PID-3.1 (first repetition)
//   admit date/time  PV1-44.1; scheduling messages (with SCH): SCH-11.4,
//                    TQ1-7.1, AIS-4.1, AIL-6.1, AIP-6.1, then PV1-44.1
//   discharge        PV1-45.1
//   institution      PV1-3.4 (facility of the patient's location),
//                    PV1-39.1 (servicing facility), AIL-3.4, MSH-4.1
//                    (sending facility)
//   encounter        PV1-19.1; scheduling messages: then SCH-2.1, SCH-1.1
//   event            MSH-9.2, else EVN-1
//   health card      PID-3.1 of the repetition typed "JHN" in PID-3.5,
//                    else PID-19
//   merge (MRG)      prior chart MRG-1.1, prior encounter MRG-5.1
//
// Time stamps become "YYYY-MM-DD" and "HH:MM" (Hl7Timestamp); a time stamp
// that cannot be read gives empty keys and is listed in badTimestamps as
// "PV1-44(value)".
struct MessageFields
{
    QString chartNumber;
    QString admitDate, admitTime;
    QString dischargeDate, dischargeTime;
    QString institution;
    QString encounterNumber;
    QString event;
    QString healthCard;
    QString priorChartNumber, priorEncounterNumber;
    bool scheduling = false;
    QStringList badTimestamps;

    static MessageFields extract(const ImportedMessage& message);
    // Those of the current message (hl7_tempimport) of the connection.
    static MessageFields current(Connection& connection);
};

} // namespace ovhl7
