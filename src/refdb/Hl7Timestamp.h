#pragma once

#include <QString>

namespace ovhl7 {

// An HL7 v2 time stamp (TS / DTM) as the message keys carry it.
//
//   YYYY[MM[DD[HH[MM[SS[.S[S[S[S]]]]]]]]][+/-ZZZZ]
//
// The date becomes "YYYY-MM-DD" and the time "HH:MM"; seconds, fractions
// and the time zone are dropped (the keys compare at minute precision as
// the sender wrote them, without conversion). A value with hours but no
// minutes reads as minute 00. The HL7 explicit null, two double quotes,
// stays two double quotes in both parts. An empty value is empty, not bad.
struct Hl7Timestamp
{
    QString date;      // "YYYY-MM-DD", empty when the value has no full date
    QString time;      // "HH:MM", empty when the value has no hour
    bool valid = true; // false: present but not a time stamp (both parts empty)

    static Hl7Timestamp parse(const QString& value);
};

} // namespace ovhl7
