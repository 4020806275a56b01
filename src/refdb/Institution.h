#pragma once

#include <QString>
#include <optional>

namespace ovhl7 {

class Connection;

// One row of HL7_Institution: what the database knows of an institution
// that messages name.
struct Institution
{
    qint32 number = -1;
    QString code;
    QString careType;
    QString icdType;
    qint32 siteId = 0;
    qint32 hospitalId = 0;
    QString lockDownDate; // "YYYY-MM-DD" or empty
    bool mhToDad = false;
    std::optional<qint32> dadInstitution;
    bool cjrr = false;
    bool specialA08 = false;

    // The institution a message names: by code ignoring case and blanks
    // around it, else, for a number, by institution number.
    static std::optional<Institution> find(Connection& connection, const QString& received);
    static std::optional<Institution> byNumber(Connection& connection, qint32 number);
};

// Whether the records of a care type are abstracts (AB_abstract). The care
// programmes (continuing care K, rehabilitation R, mental health M, CRS L,
// pull lists P) and outpatients without abstracts (N) keep theirs in tables
// of their own, numbered apart: such a record's identifier is no abstract's.
bool keepsAbstracts(const QString& careType);

} // namespace ovhl7
