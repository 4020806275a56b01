/*
 * Checks the extracted keys of one message and returns every error found as CR LF-ended lines, in
 * a fixed order. The chart number and lock-down checks apply to every event. Registrations,
 * patient updates, scheduling events and a C-echo A08 then return early, skipping the date,
 * institution and A03 checks. The remaining checks depend on the event and the care type and read
 * only the arguments.
 */
#include "parse/KeyChecks.h"

#include "common/MessageKeys.h"

#include <QStringList>

namespace ovhl7 {

namespace {

// Exact, case-sensitive match against each listed code.
bool oneOf(const QString& value, std::initializer_list<const char*> list)
{
    for (const char* item : list)
        if (value == QLatin1StringView(item))
            return true;
    return false;
}

// The HL7 null, two double-quote characters, which the discharge checks treat as no value.
const QString HL7Null = QStringLiteral("\"\"");

} // namespace

QString checkMessageKeys(const MessageKeys& k, const QString& event, const QString& specialEcho)
{
    QString errors;
    auto add = [&](const QString& line) { errors += line + QStringLiteral("\r\n"); };

    if (k.ChartNumber.isEmpty())
        add(QStringLiteral("Error: Missing chart number."));
    // Only the lock-down marker is matched ignoring case.
    if (k.SpecialCase.compare(QLatin1StringView("LockDown"), Qt::CaseInsensitive) == 0)
        add(QStringLiteral("Error: The AdmitDate or DischargeDate is before the LockDownDate."));

    // Registrations, updates of patient information and scheduling carry no
    // visit dates to check.
    if (oneOf(event, {"A05", "A28", "A31"}) || event.startsWith(u'S') ||
        (specialEcho == QLatin1StringView("C") && event == QLatin1StringView("A08")))
        return errors;

    // Events about the patient rather than one visit.
    const bool exempt =
        oneOf(event, {"A08", "A18", "A34", "A35", "A36", "A37", "A39", "A40", "A45"});
    const QString& care = k.CareType;

    // Care R, M or L needs only an admit date; when it is exempt or has one, the else branch below
    // still excludes these types, so they get no date error.
    if (oneOf(care, {"R", "M", "L"}) && k.AdmitDate.isEmpty() && !exempt) {
        add(QStringLiteral("Error: Missing AdmitDate."));
    } else if ((k.AdmitDate.isEmpty() || k.AdmitTime.isEmpty()) &&
               !oneOf(care, {"R", "L", "K", "M"})) {
        // A08 with a special case reports its own error even though A08 is exempt: a "#&#&" prefix
        // means a missing HCN, anything else is echoed as the HCN not found.
        if (event == QLatin1StringView("A08") && !k.SpecialCase.isEmpty()) {
            if (k.SpecialCase.startsWith(QLatin1StringView("#&#&")))
                add(QStringLiteral("Error: Missing HCN for special A08."));
            else
                add(QStringLiteral("Error: Abstract not found for HCN(") + k.SpecialCase +
                    QStringLiteral(")."));
        } else if (!exempt) {
            add(QStringLiteral("Error: Missing AdmitDate or AdmitTime."));
        }
    }

    // An empty date and time, or either one null, skips the order check.
    const bool noDischarge = k.DischargeDate.isEmpty() && k.DischargeTime.isEmpty();
    const bool nullDischarge = k.DischargeDate == HL7Null || k.DischargeTime == HL7Null;
    if (!noDischarge && !nullDischarge && !oneOf(care, {"R", "M", "L", "K"})) {
        // Plain text comparison orders only equal-width digit strings: with equal dates, discharge
        // "0930" against admit "1015" gives the error.
        if (k.DischargeDate < k.AdmitDate ||
            (k.DischargeDate == k.AdmitDate && k.DischargeTime < k.AdmitTime))
            add(QStringLiteral("Error: DischargeDateTime(") + k.DischargeDate + u' ' +
                k.DischargeTime + QStringLiteral(") is less than AdmitDateTime(") + k.AdmitDate +
                u' ' + k.AdmitTime + QStringLiteral(")."));
    }

    // "-1" or empty counts as unknown; care N and the listed patient-level events are spared, but
    // A08 is not among them and is checked.
    if ((k.InstitutionNumber == QLatin1StringView("-1") || k.InstitutionNumber.isEmpty()) &&
        care != QLatin1StringView("N") &&
        !oneOf(event, {"A18", "A34", "A35", "A36", "A37", "A39", "A40", "A45"}))
        add(QStringLiteral("Error: Unknown InstitutionNumber(") + k.Institution +
            QStringLiteral(")."));

    // Care B is exempt; a null discharge date counts as missing here.
    if (event == QLatin1StringView("A03") && care != QLatin1StringView("B") &&
        (k.DischargeDate.isEmpty() || k.DischargeDate == HL7Null))
        add(QStringLiteral("Error: Event A03 must include DischargeDate."));

    return errors;
}

} // namespace ovhl7
