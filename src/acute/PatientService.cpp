#include "acute/PatientService.h"

#include "acute/AbstractProcedures.h"
#include "acute/FieldWrite.h"
#include "acute/MappingViews.h"
#include "common/GetResultText.h"
#include "common/MessageContext.h"
#include "common/Trap.h"
#include "db/Connection.h"
#include "db/Sql.h"
#include "db/SqlDialect.h"
#include "programmes/ClientIndex.h"

namespace ovhl7 {

namespace {

const QString Table = QStringLiteral("AB_PatientService");
const QString NursingArea = QStringLiteral("ServiceNursingArea");

bool isAcute(const MessageContext& ctx)
{
    return ctx.keys.CareType == QLatin1String("A");
}

bool isAcuteOrDaySurgery(const MessageContext& ctx)
{
    return isAcute(ctx) || ctx.keys.CareType == QLatin1String("D");
}

QString applicableForAcuteOnly()
{
    return QStringLiteral("Error: Applicable for Acute only.");
}

// The visit's abstract at this institution: its identifier and whether it
// has been discharged.
struct Visit
{
    bool found = false;
    qint32 abstractId = -1;
    bool discharged = false;
};

Visit findVisit(MessageContext& ctx)
{
    Connection& c = sharedConnection(ctx);
    const Backend b = c.backend();
    const ResultSet rs = sqlSelect(
        c,
        selectFirst(b, QStringLiteral("AbstractID, DischargeTime from AB_abstract "
                                      "where ChartNumber = ? and %1(AdmitDate) = ? "
                                      "and %2(AdmitTime) = ? and InstitutionNumber = ?")
                           .arg(databaseFunction(b, QStringLiteral("GetDateString")),
                                databaseFunction(b, QStringLiteral("GetTimeString")))),
        {ctx.keys.ChartNumber, ctx.keys.AdmitDate, ctx.keys.AdmitTime, ctx.keys.InstitutionNumber});
    Visit v;
    if (rs.rows.isEmpty())
        return v;
    v.found = true;
    v.abstractId = rs.rows[0][0].toInt();
    v.discharged = !rs.rows[0][1].isNull();
    return v;
}

Recordset latestServiceRow(MessageContext& ctx)
{
    return openAbstractRows(
        ctx,
        selectFirst(sharedConnection(ctx).backend(),
                    QStringLiteral("* from AB_PatientService where AbstractID = ? "
                                   "order by ServiceOccurrence desc")),
        Table, {QStringLiteral("AbstractID"), QStringLiteral("ServiceOccurrence")},
        {ctx.AbstractID});
}

void addServiceRow(MessageContext& ctx, Recordset& service, qint32 occurrence)
{
    service.AddNew();
    service.setField(QStringLiteral("AbstractID"), ctx.AbstractID);
    service.setField(QStringLiteral("ServiceOccurrence"), occurrence);
    service.Update();
}

// Every mapping row of the view into the current service row; with
// saveEach, each saved as it is written. Whether any was written.
bool writeMappedColumns(MessageContext& ctx, Recordset& view, Recordset& service, bool saveEach)
{
    bool written = false;
    for (view.MoveFirst(); !view.eof(); view.MoveNext()) {
        if (!passesUpdateTest(view, ctx.History))
            continue;
        writeMappedField(service, Table, view, ValueRule::LookupElseRaw);
        if (saveEach)
            service.Update();
        written = true;
    }
    return written;
}

// The mapped columns, each saved. Where a refused statement leaves the
// message's transaction as it was (SQLite) they are saved at once; should
// the row or a field be refused, they go in again one by one, so that the
// refusal is the one its own field raises, with the fields before it saved.
// On the servers each field keeps its own save: there a refused statement
// ends the transaction (PostgreSQL) or the saves before it stay (SQL Server).
void writeServiceColumns(MessageContext& ctx, Recordset& view, Recordset& service)
{
    Connection& connection = sharedConnection(ctx);
    if (connection.backend() != Backend::SQLite) {
        writeMappedColumns(ctx, view, service, true);
        return;
    }
    // A failure that made SQLite undo the whole transaction (a full disk)
    // leaves nothing to write again into.
    const bool inTransaction = !connection.atRest();
    try {
        if (writeMappedColumns(ctx, view, service, false))
            service.Update();
    } catch (const OvError& e) {
        if (e.number() == ErrorNumbers::CommandTimeout ||
            e.number() == ErrorNumbers::ProviderFailure || inTransaction == connection.atRest())
            throw;
        service.CancelUpdate();
        writeMappedColumns(ctx, view, service, true);
    }
}

// Opens a service row for a new nursing area: after the latest row, or the
// first one. sameArea says when the latest row's area counts as unchanged.
template <typename SameArea>
bool openRowForArea(MessageContext& ctx, Recordset& service, const QVariant& area,
                    SameArea sameArea)
{
    if (service.eof()) {
        addServiceRow(ctx, service, 1);
        return true;
    }
    if (sameArea(service.field(NursingArea), area))
        return false;
    addServiceRow(ctx, service, service.field(QStringLiteral("ServiceOccurrence")).toInt() + 1);
    return true;
}

} // namespace

QString TransferPatient(MessageContext& ctx)
{
    QString result;
    Recordset view;
    Recordset service;
    trapped(ctx, QStringLiteral("TransferPatient"), [&] {
        if (!isAcute(ctx)) {
            result = applicableForAcuteOnly();
            return;
        }
        const Visit visit = findVisit(ctx);
        if (visit.found)
            ctx.AbstractID = visit.abstractId;
        if (!visit.found || visit.discharged) {
            result = GetResultText(ctx, visit.found ? -2 : -1);
            return;
        }
        view = GetViewAB(ctx, MappingView::PatientService);
        if (view.eof())
            return;
        view.Filter(QStringLiteral("MapToField = 'ServiceNursingArea'"));
        if (view.eof())
            return;
        const QVariant area = view.field(QStringLiteral("LookUpValue"));
        service = latestServiceRow(ctx);
        const bool added =
            openRowForArea(ctx, service, area, [](const QVariant& stored, const QVariant& a) {
                return !stored.isNull() && !a.isNull() && stored.toString() == a.toString();
            });
        view.Filter(QString());
        if (added) {
            writeServiceColumns(ctx, view, service);
            UpdateHistory(ctx);
        }
    });
    closeQuietly(service);
    closeQuietly(view);
    return result;
}

QString PatientService_A03(MessageContext& ctx)
{
    if (guardBlocks(ctx) || !isAcuteOrDaySurgery(ctx))
        return {};
    Recordset view;
    Recordset service;
    trapped(ctx, QStringLiteral("PatientService_A03"), [&] {
        view = GetViewAB(ctx, MappingView::PatientService);
        if (view.eof())
            return;
        view.Filter(QStringLiteral("MapToField = 'ServiceNursingArea'"));
        if (view.eof())
            return;
        const QVariant area = view.field(QStringLiteral("LookUpValue"));
        service = latestServiceRow(ctx);
        // A null on either side is no change of area.
        openRowForArea(ctx, service, area, [](const QVariant& stored, const QVariant& a) {
            return stored.isNull() || a.isNull() || stored.toString() == a.toString();
        });
        view.Filter(QString());
        writeServiceColumns(ctx, view, service);
    });
    closeQuietly(service);
    closeQuietly(view);
    return {};
}

void Edit_PatientService(MessageContext& ctx, int, int)
{
    if (guardBlocks(ctx) || !isAcuteOrDaySurgery(ctx))
        return;
    Recordset view;
    Recordset service;
    trapped(ctx, QStringLiteral("Edit_PatientService"), [&] {
        view = GetViewAB(ctx, MappingView::PatientService);
        if (view.eof())
            return;
        service = latestServiceRow(ctx);
        if (service.eof())
            addServiceRow(ctx, service, 1);
        writeServiceColumns(ctx, view, service);
    });
    closeQuietly(service);
    closeQuietly(view);
}

QString CancelTransfer(MessageContext& ctx)
{
    QString result;
    Recordset service;
    trapped(ctx, QStringLiteral("CancelTransfer"), [&] {
        if (!isAcute(ctx)) {
            result = applicableForAcuteOnly();
            return;
        }
        const Visit visit = findVisit(ctx);
        if (!visit.found) {
            result = GetResultText(ctx, -1);
            return;
        }
        ctx.AbstractID = visit.abstractId;
        ctx.History = GetSaveHistory(ctx, ctx.AbstractID);
        if (ctx.History >= 1) {
            result = GetResultText(ctx, -1000);
            return;
        }
        service = latestServiceRow(ctx);
        if (!service.eof()) {
            service.Delete();
            UpdateHistory(ctx);
        }
    });
    closeQuietly(service);
    return result;
}

} // namespace ovhl7
