#pragma once

#include <QString>

namespace ovhl7 {
class Connection;
}

namespace ovhl7::test {

// An acute abstract of the demo site's inpatient institution (GENHOSP) with
// its patient, two diagnoses and a provider, as an admission leaves it in a
// reference database. Returns its AbstractID.
struct VoucherAbstract
{
    static constexpr const char* Chart = "C4711";
    static constexpr const char* FirstDiagnosis = "J18.9";
    static constexpr const char* SecondDiagnosis = "E11.9";
    static constexpr const char* Provider = "DR0042";

    static qint32 insert(Connection& connection);

    // The admission message for it (ADT^A01 of GENHOSP).
    static QString admission();
};

} // namespace ovhl7::test
