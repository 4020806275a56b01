/*
 * Deletes a visit's abstract, deletes its record, or cancels its discharge. Each handler first
 * finds the abstract by chart, admit date, admit time and institution through visitQuery. It
 * answers with a GetResultText code when a rule refuses, and otherwise calls the abstract
 * procedures. An empty result means the work was done. Failures are trapped under the handler's
 * name.
 */
#include "acute/CancelAndDelete.h"

#include "acute/AbstractProcedures.h"
#include "common/GetResultText.h"
#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Command.h"
#include "db/Connection.h"
#include "db/Sql.h"
#include "db/SqlDialect.h"

namespace ovhl7 {

namespace {

// The visit's abstract with the columns the handler needs; no row when
// the visit has none.
ResultSet visitQuery(MessageContext& ctx, const QString& selectList)
{
    // The stored date and time are compared through each backend's own name for GetDateString and
    // GetTimeString, so they match the keys' text form.
    Connection& c = sharedConnection(ctx);
    const Backend b = c.backend();
    return sqlSelect(
        c,
        QStringLiteral("select ") + selectList +
            QStringLiteral(" from AB_abstract where ChartNumber = ? and "
                           "%1(AdmitDate) = ? and %2(AdmitTime) = ? and "
                           "InstitutionNumber = ?")
                .arg(databaseFunction(b, QStringLiteral("GetDateString")),
                     databaseFunction(b, QStringLiteral("GetTimeString"))),
        {ctx.keys.ChartNumber, ctx.keys.AdmitDate, ctx.keys.AdmitTime, ctx.keys.InstitutionNumber});
}

// Takes the discharge back. The abstract's identifier travels as the
// call's only value.
void cancelDischarge(MessageContext& ctx, qint32 abstractId)
{
    Command cmd(sharedConnection(ctx), QStringLiteral("HL7_CancelDischarge"));
    cmd.append(QStringLiteral("AbID"), ParamType::Integer, ParamDirection::Input, 4, abstractId);
    cmd.execute();
}

// The outpatient visits whose cancelled discharge takes the whole visit back.
bool cancelTakesVisitBack(const MessageContext& ctx)
{
    const QString& care = ctx.keys.CareType;
    const QString& echo = ctx.SpecialEcho;
    // For example, echo "Y" with care "D" gives true, echo "Y" with care "A" gives false, and care
    // "D" with echo "B" gives false.
    return (echo == QLatin1String("Y") && care != QLatin1String("A")) ||
           (care == QLatin1String("D") && echo == QLatin1String("D")) ||
           (care == QLatin1String("B") && echo == QLatin1String("B"));
}

} // namespace

QString DeletePatient(MessageContext& ctx)
{
    QString result;
    trapped(ctx, QStringLiteral("DeletePatient"), [&] {
        const Backend b = sharedConnection(ctx).backend();
        // ifNull with "1" counts a missing completion flag as complete, so only an explicit value
        // other than 1 refuses with -5.
        const ResultSet rs = visitQuery(
            ctx, QStringLiteral("AbstractID, %1, %2")
                     .arg(ifNull(b, QStringLiteral("IsCompleted"), QStringLiteral("1")),
                          ifNull(b, QStringLiteral("IsCompleteLevel1"), QStringLiteral("1"))));
        if (rs.rows.isEmpty()) {
            result = GetResultText(ctx, -1);
            return;
        }
        // Only the first matching row is used.
        ctx.AbstractID = rs.rows[0][0].toInt();
        if (rs.rows[0][1].toInt() != 1 || rs.rows[0][2].toInt() != 1) {
            result = GetResultText(ctx, -5);
            return;
        }
        // An abstract saved at least once is refused with -1000 instead of being cleared.
        if (GetSaveHistory(ctx, ctx.AbstractID) >= 1) {
            result = GetResultText(ctx, -1000);
            return;
        }
        ClearPatientInformation(ctx, ctx.AbstractID);
    });
    return result;
}

QString DeletePatientRecord(MessageContext& ctx)
{
    QString result;
    trapped(ctx, QStringLiteral("DeletePatientRecord"), [&] {
        const ResultSet rs = visitQuery(ctx, QStringLiteral("AbstractID"));
        if (rs.rows.isEmpty()) {
            result = GetResultText(ctx, -1);
            return;
        }
        // Unlike DeletePatient, this path checks neither completion nor save history before
        // clearing.
        ClearPatientInformation(ctx, rs.rows[0][0].toInt());
    });
    return result;
}

QString CancelDischargePatient(MessageContext& ctx)
{
    QString result;
    trapped(ctx, QStringLiteral("CancelDischargePatient"), [&] {
        const ResultSet rs =
            visitQuery(ctx, QStringLiteral("AbstractID, DischargeDate, DischargeTime"));
        if (rs.rows.isEmpty()) {
            result = GetResultText(ctx, -1);
            return;
        }
        ctx.AbstractID = rs.rows[0][0].toInt();
        // The history is kept on the context as well as tested here.
        ctx.History = GetSaveHistory(ctx, ctx.AbstractID);
        if (ctx.History >= 1) {
            result = GetResultText(ctx, -1000);
            return;
        }
        // For these visits the whole abstract is cleared, not just its discharge.
        if (cancelTakesVisitBack(ctx)) {
            ClearPatientInformation(ctx, ctx.AbstractID);
            return;
        }
        // Nothing to take back on a visit that was never discharged
        // (emergency visits may end without a discharge date and time).
        if (rs.rows[0][1].isNull() && rs.rows[0][2].isNull() &&
            ctx.keys.CareType != QLatin1String("B")) {
            // Care type B skips this refusal even with no discharge date and time.
            result = GetResultText(ctx, -8);
            return;
        }
        cancelDischarge(ctx, ctx.AbstractID);
    });
    return result;
}

} // namespace ovhl7
