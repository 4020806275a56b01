#pragma once

#include <QString>
#include <QtGlobal>

namespace ovhl7 {

struct MessageContext;

// A patient's most recent abstract in the hospital, as the care-type
// changes see it.
struct LatestAbstract
{
    bool found = false;
    qint32 abstractId = -1;
    int careTypeCode = 0;  // the stored code: 1 inpatient, 2 and 5 outpatient
    QString admitDate;     // as the message keys write dates
    QString dischargeDate; // empty while not discharged
};

// The latest abstract of the chart in the message's hospital, by admit
// date and time.
LatestAbstract latestAbstract(MessageContext& ctx);

// The abstract of the chart's latest visit of any kind (ab_main, outpatient
// visits without abstract included): not found when that visit has none.
LatestAbstract latestVisitAbstract(MessageContext& ctx);

// Sets the abstract's discharge date to its admit date: an open outpatient
// visit closed on the day it began.
void dischargeOnAdmitDate(MessageContext& ctx, qint32 abstractId);

} // namespace ovhl7
