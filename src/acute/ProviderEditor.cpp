/*
 * Writes the provider rows of the current abstract from the provider mapping view, one mapping row
 * at a time. Each mapping row that passes the update test picks a provider type code and finds its
 * target row: by type and position for doctor fields, by occurrence for the others. It adds that
 * row when it is missing, writes it and saves it at once. typeValueOf turns a doctor field name
 * into a type value, and serviceOf gets the provider's service from the provider number.
 */
#include "acute/ProviderEditor.h"

#include "acute/FieldWrite.h"
#include "acute/MappingViews.h"
#include "common/MessageContext.h"
#include "common/Trap.h"
#include "programmes/ClientIndex.h"

namespace ovhl7 {

namespace {

const QString Table = QStringLiteral("AB_Provider");

// The provider-type value that a doctor field stands for; empty for a
// field that names no type.
QString typeValueOf(const QString& field)
{
    struct FieldType
    {
        const char* field;
        const char* type;
    };
    static const FieldType fields[] = {
        {"AttendingPhysician", "M"}, {"ProviderNumber", "M"},  {"ConsultDoctor", "4"},
        {"ConsultingDoctor", "4"},   {"OtherDoctor", "3"},     {"ReferringDoctor", "3"},
        {"AdmitDoctor", "2"},        {"AdmittingDoctor", "2"},
    };
    for (const FieldType& f : fields)
        if (field == QLatin1String(f.field))
            return QLatin1String(f.type);
    return {};
}

// Only acute ("A") and day-surgery ("D") visits get a service, and only for a non-blank lookup
// value. After trimming, that value must parse as a whole number (" 1234 " gives 1234); otherwise
// the type-mismatch error leaves the mapping loop and fails the whole editor.
QVariant serviceOf(MessageContext& ctx, const QVariant& lookUp)
{
    const QString care = ctx.keys.CareType;
    const QString provider = lookUp.toString().trimmed();
    if ((care != QLatin1String("A") && care != QLatin1String("D")) || provider.isEmpty())
        return {};
    bool ok = false;
    const qint32 number = provider.toInt(&ok);
    if (!ok)
        throw Errors::typeMismatch();
    return GetProviderService(ctx, number);
}

} // namespace

void Edit_Provider(MessageContext& ctx)
{
    if (guardBlocks(ctx))
        return;
    Recordset view;
    Recordset rows;
    trapped(ctx, QStringLiteral("Edit_Provider"), [&] {
        view = GetViewAB(ctx, MappingView::Provider);
        if (view.eof())
            return;
        rows = openAbstractRows(
            ctx, QStringLiteral("select * from AB_Provider where AbstractID = ?"), Table,
            {QStringLiteral("AbstractID"), QStringLiteral("ProviderOccurrence")}, {ctx.AbstractID});
        // New rows are numbered after the stored ones: with two provider rows stored, the first
        // row added gets occurrence 3.
        qint32 next = rows.RecordCount() + 1;
        qint16 typeCode = 0; // kept from row to row for fields that name no type
        for (; !view.eof(); view.MoveNext()) {
            if (!passesUpdateTest(view, ctx.History))
                continue;
            const QString field = view.field(QStringLiteral("MapToField")).toString().trimmed();
            const QVariant data = view.field(QStringLiteral("Data"));
            const QVariant lookUp = view.field(QStringLiteral("LookUpValue"));
            const qint32 occurrence = view.field(QStringLiteral("Occurrence")).toInt();
            const QVariant service = serviceOf(ctx, lookUp);

            // While the abstract has no provider rows and none has been added, every field takes
            // the "M" type, so the first provider created has that type. After the first add, next
            // is above 1 and each field's own type applies.
            if (next == 1) {
                typeCode = GetProviderType(ctx, QStringLiteral("M"));
            } else if (const QString type = typeValueOf(field); !type.isEmpty()) {
                typeCode = GetProviderType(ctx, type);
            }

            if (field.contains(QLatin1String("Phy")) || field.contains(QLatin1String("Doctor"))) {
                rows.Filter(QStringLiteral("ProviderType=") + QString::number(typeCode));
                // Among the rows of this type, the cursor moves to the row whose position in the
                // filtered set equals the occurrence. Occurrence 0 or 1 takes the first row, and a
                // position past the end leaves eof, so a row is added.
                while (occurrence > 1 && !rows.eof() && rows.AbsolutePosition() != occurrence)
                    rows.MoveNext();
            } else {
                rows.Filter(QStringLiteral("ProviderOccurrence=") + QString::number(occurrence));
            }

            // An explicit null never creates a row: when nothing is found it is skipped, and on a
            // found row it clears the number, type and service.
            if (rows.eof() && !isExplicitNull(data)) {
                rows.AddNew();
                rows.setField(QStringLiteral("AbstractID"), ctx.AbstractID);
                rows.setField(QStringLiteral("ProviderOccurrence"), next);
                ++next;
            }
            if (rows.eof())
                continue;
            // A type code of -1 sends the row through the generic lookup-only mapped write. A code
            // of 0 writes the number and service but leaves the stored type.
            if (typeCode != -1) {
                if (isExplicitNull(data)) {
                    rows.setField(QStringLiteral("ProviderNumber"), QVariant());
                    rows.setField(QStringLiteral("ProviderType"), QVariant());
                    rows.setField(QStringLiteral("ProviderService"), QVariant());
                } else {
                    rows.setField(QStringLiteral("ProviderNumber"), lookUp);
                    rows.setField(QStringLiteral("ProviderService"), service);
                    if (typeCode > 0)
                        rows.setField(QStringLiteral("ProviderType"), typeCode);
                }
            } else {
                writeMappedField(rows, Table, view, ValueRule::LookupOnly);
            }
            rows.Update();
        }
    });
    closeQuietly(rows);
    closeQuietly(view);
}

} // namespace ovhl7
