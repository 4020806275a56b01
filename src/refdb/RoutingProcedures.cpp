// Decisions the database makes from the received message itself: which
// database takes it (HL7_CheckDatabase) and whether a voucher is printed
// for the abstract it touched (HL7_CheckVoucher).

#include "db/Cached.h"
#include "db/Procedure.h"
#include "db/Sql.h"
#include "refdb/Institution.h"
#include "refdb/MessageFields.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"
#include "refdb/RawMessage.h"

namespace ovhl7 {

namespace {

constexpr auto In = ParamDirection::Input;
constexpr auto Out = ParamDirection::Output;

// The first routing rule whose field matches (ignoring case) decides; a
// message no rule matches stays in the first database.
void checkDatabase(ProcedureCall& call)
{
    ProcArgs a(
        call, QStringLiteral("HL7_CheckDatabase"),
        {{"Message", ParamType::VarChar, In, 1000}, {"ChkDatabase", ParamType::Char, Out, 1}});
    const RawMessage message(a.text(0));
    const ResultSet rules = sqlSelect(
        call.connection,
        QStringLiteral("select SegmentID, FieldNumber, ComponentNumber, MatchValue, ChkDatabase "
                       "from HL7_RoutingRule order by RuleOrder, RuleID"));
    QString choice = QStringLiteral("Y");
    for (const auto& r : rules.rows) {
        const QString value = message.field(r[0].toString(), r[1].toInt(), r[2].toInt()).trimmed();
        if (value.compare(r[3].toString().trimmed(), Qt::CaseInsensitive) == 0) {
            choice = r[4].toString().trimmed();
            break;
        }
    }
    a.setText(1, choice);
}

// A voucher is due when the first rule for the message's event that fits
// the abstract's institution (care type, institution number; empty = any)
// says so. No abstract, no voucher: a message of a care programme carries
// its programme record's identifier, which may equal an unrelated
// abstract's.
void checkVoucher(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_CheckVoucher"),
               {{"@Msg", ParamType::VarChar, In, 700},
                {"@AbstractID", ParamType::Integer, In, 4},
                {"@Print", ParamType::Char, Out, 1}});
    QString print = QStringLiteral("N");
    const qint32 abstractId = a.integer(1).value_or(-1);
    const std::optional<Institution> messageInstitution =
        Institution::find(call.connection, MessageFields::current(call.connection).institution);
    const bool ofAnAbstract = !messageInstitution || keepsAbstracts(messageInstitution->careType);
    const QVariant inst = abstractId > 0 && ofAnAbstract
                              ? sqlScalar(call.connection,
                                          QStringLiteral("select InstitutionNumber from "
                                                         "AB_abstract where AbstractID = ?"),
                                          {abstractId})
                              : QVariant();
    if (!inst.isNull()) {
        const qint32 number = inst.toInt();
        const auto institution = Institution::byNumber(call.connection, number);
        const QString careType = institution ? institution->careType : QString();
        const QString event = RawMessage(a.text(0)).event().left(3);
        const ResultSet rules = cachedSelect(
            call.connection, {QByteArrayLiteral("hl7_voucherrule")},
            QStringLiteral("select Event, CareType, InstitutionNumber, PrintVoucher from "
                           "HL7_VoucherRule order by RuleID"));
        for (const auto& r : rules.rows) {
            if (r[0].toString().toUpper() != event)
                continue;
            const QString ruleCare = r[1].toString().trimmed();
            if (!ruleCare.isEmpty() && ruleCare != careType)
                continue;
            if (!r[2].isNull() && r[2].toInt() != number)
                continue;
            print = r[3].toString().trimmed();
            break;
        }
    }
    a.setText(2, print);
}

} // namespace

void addRoutingProcedures(ProcedureRegistry& registry)
{
    registry.add(QStringLiteral("HL7_CheckDatabase"), checkDatabase);
    registry.add(QStringLiteral("HL7_CheckVoucher"), checkVoucher);
}

} // namespace ovhl7
