/*
 * Drives checkMessageKeys through a table of cases. Each case starts from admitted(), an acute
 * inpatient that passes, and lets change alter a few keys. It then calls the check with the case's
 * event and specialEcho and expects the exact text of the error lines. Each error is one line
 * starting with Error: and ending in CRLF, and several errors appear in a fixed order. A passing
 * message gives an empty string.
 */
#include "parse/KeyChecks.h"

#include "common/MessageKeys.h"
#include "support/CaseNames.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace ovhl7;

namespace {

using ovhl7::test::CaseName;
using ovhl7::test::PrintTo;

// An acute inpatient admission that passes every check; cases change a few keys.
MessageKeys admitted()
{
    // The baseline has no discharge date, so event A03 fails on it without any change.
    MessageKeys k;
    k.ChartNumber = "C100";
    k.AdmitDate = "2024-03-01";
    k.AdmitTime = "10:30";
    k.InstitutionNumber = "1001";
    k.Institution = "HOSP1";
    k.CareType = "A";
    return k;
}

// One table row: change mutates the baseline keys, errors is the whole expected output, and
// specialEcho stays empty unless a case sets it.
struct KeyCase
{
    const char* name;
    const char* event;
    void (*change)(MessageKeys&);
    const char* errors;
    const char* specialEcho = "";
};

class KeyChecksTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(KeyChecksTest, AppendsTheErrorLinesOfTheKeys)
{
    const KeyCase& c = GetParam();
    MessageKeys k = admitted();
    c.change(k);
    // Comparing the whole string means line order, wording and the CRLF endings all have to match.
    EXPECT_EQ(checkMessageKeys(k, QString::fromLatin1(c.event), QString::fromLatin1(c.specialEcho)),
              QString::fromLatin1(c.errors));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyChecksTest,
    ::testing::Values(
        KeyCase{"Passes", "A01", [](MessageKeys&) {}, ""},
        KeyCase{"MissingChart", "A01", [](MessageKeys& k) { k.ChartNumber.clear(); },
                "Error: Missing chart number.\r\n"},
        KeyCase{"LockDownAnyCase", "A01", [](MessageKeys& k) { k.SpecialCase = "LOCKDOWN"; },
                "Error: The AdmitDate or DischargeDate is before the LockDownDate.\r\n"},
        KeyCase{"RehabWithoutAdmitDate", "A01",
                [](MessageKeys& k) {
                    // Rehab care (R) with no admit date on A01 reports only Missing AdmitDate, not
                    // the acute date-or-time message.
                    k.CareType = "R";
                    k.AdmitDate.clear();
                    k.AdmitTime.clear();
                },
                "Error: Missing AdmitDate.\r\n"},
        KeyCase{"RehabA08WithoutAdmitDate", "A08",
                [](MessageKeys& k) {
                    // The same rehab gap on A08 passes, so these cases need no admit date on A08.
                    k.CareType = "R";
                    k.AdmitDate.clear();
                },
                ""},
        KeyCase{"AcuteWithoutAdmitTime", "A01", [](MessageKeys& k) { k.AdmitTime.clear(); },
                "Error: Missing AdmitDate or AdmitTime.\r\n"},
        KeyCase{"ContinuingCareWithoutAdmitTime", "A01",
                [](MessageKeys& k) {
                    // Care type K needs no admit time, unlike the acute baseline.
                    k.CareType = "K";
                    k.AdmitTime.clear();
                },
                ""},
        KeyCase{"A08WithoutAdmitDate", "A08", [](MessageKeys& k) { k.AdmitDate.clear(); }, ""},
        KeyCase{"SpecialA08WithoutHcn", "A08",
                [](MessageKeys& k) {
                    // With this SpecialCase value A08 reports a missing HCN, while a number in
                    // SpecialCase is echoed back as an HCN with no abstract.
                    k.AdmitDate.clear();
                    k.SpecialCase = "#&#&C100";
                },
                "Error: Missing HCN for special A08.\r\n"},
        KeyCase{"SpecialA08AbstractNotFound", "A08",
                [](MessageKeys& k) {
                    k.AdmitDate.clear();
                    k.SpecialCase = "9876543210";
                },
                "Error: Abstract not found for HCN(9876543210).\r\n"},
        KeyCase{"DischargeSameDateEarlierTime", "A03",
                [](MessageKeys& k) {
                    // Discharge and admit are compared as date plus time: the same day at 09:15 is
                    // before 10:30 and fails, while an equal time passes.
                    k.DischargeDate = "2024-03-01";
                    k.DischargeTime = "09:15";
                },
                "Error: DischargeDateTime(2024-03-01 09:15) is less than AdmitDateTime(2024-03-01 "
                "10:30).\r\n"},
        KeyCase{"DischargeSameDateAndTime", "A03",
                [](MessageKeys& k) {
                    k.DischargeDate = "2024-03-01";
                    k.DischargeTime = "10:30";
                },
                ""},
        KeyCase{"DischargeEarlierDate", "A08",
                [](MessageKeys& k) {
                    // An earlier discharge date fails on A08 too, not only on A03.
                    k.DischargeDate = "2024-02-28";
                    k.DischargeTime = "23:00";
                },
                "Error: DischargeDateTime(2024-02-28 23:00) is less than AdmitDateTime(2024-03-01 "
                "10:30).\r\n"},
        KeyCase{"DischargeHl7Null", "A08",
                [](MessageKeys& k) {
                    // A discharge date of two quote characters, the HL7 null, is not compared, so
                    // the 01:00 time raises nothing.
                    k.DischargeDate = "\"\"";
                    k.DischargeTime = "01:00";
                },
                ""},
        KeyCase{"DischargeEarlierForMentalHealth", "A08",
                [](MessageKeys& k) {
                    // Care type M skips the discharge-before-admit check.
                    k.CareType = "M";
                    k.DischargeDate = "2024-02-28";
                },
                ""},
        KeyCase{"UnknownInstitution", "A01", [](MessageKeys& k) { k.InstitutionNumber = "-1"; },
                "Error: Unknown InstitutionNumber(HOSP1).\r\n"},
        KeyCase{"InstitutionNotReturned", "A02",
                [](MessageKeys& k) { k.InstitutionNumber.clear(); },
                "Error: Unknown InstitutionNumber(HOSP1).\r\n"},
        KeyCase{"UnknownInstitutionOutpatient", "A01",
                [](MessageKeys& k) {
                    // Care type N, like event A40 below, turns off the unknown institution error
                    // that -1 or an empty number raises for A01 and A02; that error names
                    // Institution rather than the number.
                    k.CareType = "N";
                    k.InstitutionNumber = "-1";
                },
                ""},
        KeyCase{"UnknownInstitutionMerge", "A40",
                [](MessageKeys& k) { k.InstitutionNumber = "-1"; }, ""},
        KeyCase{"A03WithoutDischargeDate", "A03", [](MessageKeys&) {},
                "Error: Event A03 must include DischargeDate.\r\n"},
        KeyCase{"A03WithNullDischargeDate", "A03",
                [](MessageKeys& k) {
                    // A03 needs a real discharge date: the HL7 null counts as missing, while care
                    // type B is exempt.
                    k.DischargeDate = "\"\"";
                    k.DischargeTime = "\"\"";
                },
                "Error: Event A03 must include DischargeDate.\r\n"},
        KeyCase{"A03Ambulatory", "A03", [](MessageKeys& k) { k.CareType = "B"; }, ""},
        KeyCase{"RegistrationSkipsVisitChecks", "A28",
                [](MessageKeys& k) {
                    // A28, S12, and A08 with specialEcho C skip the admit and institution checks;
                    // with C on A01 the institution error still appears.
                    k.AdmitDate.clear();
                    k.InstitutionNumber = "-1";
                },
                ""},
        KeyCase{"SchedulingSkipsVisitChecks", "S12",
                [](MessageKeys& k) { k.InstitutionNumber.clear(); }, ""},
        KeyCase{"SpecialEchoCA08SkipsVisitChecks", "A08",
                [](MessageKeys& k) { k.InstitutionNumber = "-1"; }, "", "C"},
        KeyCase{"SpecialEchoCOnlyForA08", "A01", [](MessageKeys& k) { k.InstitutionNumber = "-1"; },
                "Error: Unknown InstitutionNumber(HOSP1).\r\n", "C"},
        KeyCase{"ChartAndLockDownStillCheckedForRegistration", "A31",
                [](MessageKeys& k) {
                    // Registration events still check the chart number and the lockdown, and
                    // SpecialCase matches LockDown in any letter case.
                    k.ChartNumber.clear();
                    k.SpecialCase = "LockDown";
                },
                "Error: Missing chart number.\r\nError: The AdmitDate or DischargeDate is before "
                "the LockDownDate.\r\n"},
        KeyCase{"SeveralErrorsInOrder", "A03",
                [](MessageKeys& k) {
                    // Several errors come in the order chart, admit, institution, then the A03
                    // discharge check.
                    k.ChartNumber.clear();
                    k.AdmitTime.clear();
                    k.InstitutionNumber = "-1";
                },
                "Error: Missing chart number.\r\nError: Missing AdmitDate or AdmitTime.\r\n"
                "Error: Unknown InstitutionNumber(HOSP1).\r\nError: Event A03 must include "
                "DischargeDate.\r\n"}),
    CaseName());

} // namespace
