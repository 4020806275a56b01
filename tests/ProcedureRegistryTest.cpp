// Procedures are found by name whatever its case, like the database's own
// catalogue, and a procedure added again replaces the old one for every
// spelling.

#include "db/Connection.h"
#include "db/Procedure.h"

#include <gtest/gtest.h>

using namespace ovhl7;

namespace {

Procedure answering(int n)
{
    return [n](ProcedureCall& call) { call.out(0, n); };
}

// What the procedure found under `name` answers; -1 when none is found.
int answerOf(const ProcedureRegistry& registry, const QString& name)
{
    const Procedure* p = registry.find(name);
    if (!p)
        return -1;
    Connection connection; // not opened: these procedures do not use it
    QVector<Parameter> params(1);
    ProcedureCall call{connection, params, {}};
    (*p)(call);
    return params[0].value.toInt();
}

TEST(ProcedureRegistryTest, NamesAreFoundInAnyCaseAndTheLastAddedWins)
{
    ProcedureRegistry registry;
    registry.add("HL7_CC_A04", answering(1));
    registry.add("HL7_EditCPI", answering(2));
    for (const char* name : {"HL7_CC_A04", "hl7_cc_a04", "Hl7_Cc_A04"})
        EXPECT_EQ(answerOf(registry, name), 1) << name;
    EXPECT_EQ(answerOf(registry, "HL7_EDITCPI"), 2);
    EXPECT_EQ(answerOf(registry, "HL7_CC_A03"), -1);

    registry.add("hl7_cc_A04", answering(3));
    for (const char* name : {"HL7_CC_A04", "hl7_cc_A04", "hl7_cc_a04"})
        EXPECT_EQ(answerOf(registry, name), 3) << name;
    EXPECT_EQ(registry.names().size(), 2);
}

} // namespace
