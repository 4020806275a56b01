#pragma once

#include <QString>
#include <functional>

namespace ovhl7 {

struct MessageContext;

// Gives the institution recorded on the current abstract (AbstractID), as
// GetInstitutionNumber of the client index reads it from the database.
using AbstractInstitutionLookup = std::function<QString(MessageContext&)>;

// The result text of a refusal code that a handler returns (-1 to -19,
// -100, -1000 to -1002), built from the current message keys inserted
// unchanged; a code without a text of its own gives the text of -8. Only
// -19 is a warning. -1001 names the institution on the abstract, which
// abstractInstitution looks up (empty when not given).
QString GetResultText(MessageContext& ctx, int code,
                      const AbstractInstitutionLookup& abstractInstitution = {});

} // namespace ovhl7
