#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace ovhl7 {

class Connection;

// The stays of the programmes whose records their stored procedures keep
// alone (continuing care CC_Admission, mental health MH_Admission, CRS
// CRS_Admission): one record per chart, institution and admit date.
//
//   A01, A04  admit            refused when the stay exists
//   A03       discharge        refused when missing or already discharged
//   A08       update           refused when missing; without an admit date
//                              the chart's latest stay in the institution
//   A11, A23  cancel admission refused when missing or discharged; deletes
//   A13       cancel discharge refused when missing or not discharged
//
// What the caller does not pass (times, encounter number) comes from the
// message's import rows.
struct StayEvent
{
    enum class Programme
    {
        ContinuingCare,
        MentalHealth,
        Crs
    };
    Programme programme = Programme::ContinuingCare;
    QString event;
    QString chart;
    qint32 institution = -1;
    QString institutionText;        // as received, for the texts
    std::optional<qint32> hospital; // from the institution when not given
    QVariant patientId;             // null or <= 0: from the client index
    QString encounter;              // empty: from the message
    QString admitDate, dischargeDate;
    std::optional<QString> admitTime, dischargeTime; // from the message when not given
};

struct StayOutcome
{
    QString msg;          // empty on success, "Error: ..." otherwise
    qint32 recordId = -1; // the stay's record, -1 when there is none
};

StayOutcome applyStayEvent(Connection& connection, const StayEvent& e);

} // namespace ovhl7
