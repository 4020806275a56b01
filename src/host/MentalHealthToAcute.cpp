/*
 * Decides whether a mental-health message also goes to the acute abstracts. When it does, it runs
 * the abstract pass over the same context: the keys are cleared and checked, a fresh table list is
 * loaded on the message's connection, and the abstract insert and the final task run. The care
 * type is restored afterwards.
 */
#include "host/MentalHealthToAcute.h"

#include "common/CTable.h"
#include "common/ClearVariables.h"
#include "common/DatabaseLog.h"
#include "common/MessageContext.h"
#include "common/MessageKeyProcedures.h"
#include "host/Dispatch.h"

namespace ovhl7 {

namespace {
// The last admission date whose mental-health stays also go to the acute
// abstracts.
const QString LastSharedAdmitDate = QStringLiteral("2006-03-31");
} // namespace

bool mentalHealthGoesToAcute(const MessageContext& ctx)
{
    static const QStringList events{QStringLiteral("A01"), QStringLiteral("A03"),
                                    QStringLiteral("A08"), QStringLiteral("A11"),
                                    QStringLiteral("A13"), QStringLiteral("A23")};
    // The admission dates compare as text, which matches date order only while both are in the
    // same year-month-day form. A message with a critical error never takes this path.
    return ctx.CriticalText.isEmpty() && ctx.keys.AdmitDate <= LastSharedAdmitDate &&
           ctx.keys.CareType == QLatin1String("M") &&
           ctx.keys.SpecialCase.compare(QLatin1String("MHtoDAD"), Qt::CaseInsensitive) == 0 &&
           events.contains(ctx.Event);
}

void applyMentalHealthToAcute(MessageContext& ctx)
{
    if (!mentalHealthGoesToAcute(ctx))
        return;
    ClearVariablesKeys(ctx);
    CheckValid_MH_DAD(ctx);
    ctx.table = std::make_unique<CTable>();
    ctx.table->DB_Connect(*ctx.connection);
    ctx.table->LoadData(ctx);
    DoInsertData_AB(ctx);
    const QString finalText = FinalTask(ctx, errorPosition(ctx.ResultText));
    if (!finalText.isEmpty())
        ctx.ResultText += finalText + QStringLiteral("\r\n");
    ctx.keys.CareType = QStringLiteral("M");
}

} // namespace ovhl7
