// The field mapping seen from the current message: which tables it fills
// (HL7_GetMapToTable) and which of its values the lookups do not know
// (HL7_GetInvalidData).

#include "db/Procedure.h"
#include "db/Sql.h"
#include "refdb/Hl7Timestamp.h"
#include "refdb/ImportedMessage.h"
#include "refdb/MessageFields.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"

namespace ovhl7 {

namespace {

// An import row meets a mapping row at the same position; segment ids
// compare ignoring case (rows keep them as written).
const QString mappedRows =
    QStringLiteral(" from hl7_tempimport i join HL7_FieldMapping m"
                   " on upper(i.segmentid) = upper(m.segmentid) and i.Sequence = m.Sequence"
                   " and i.Sub_Sequence = m.Sub_Sequence and i.Tri_Sequence = m.Tri_Sequence ");

// The mapped tables of the current message in their processing order
// (HL7_MapTable; tables without an order come last, by name).
void getMapToTable(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_GetMapToTable"), {});
    const ResultSet rs = sqlSelect(
        call.connection,
        QStringLiteral("select m.MapToTable, min(coalesce(t.ProcessOrder, 32767))") + mappedRows +
            QStringLiteral("left join HL7_MapTable t on upper(t.MapToTable) = upper(m.MapToTable) "
                           "group by m.MapToTable order by 2, 1"));
    ResultSet out;
    out.columns = QStringList{QStringLiteral("MapToTable")};
    for (const auto& row : rs.rows)
        out.rows << QVector<QVariant>{row[0]};
    call.resultSets << out;
}

// "PV1-14", "PID-5.2", "PID-5.1.1": the position as operators know it
// (MSH fields by their HL7 number, one above the stored sequence).
QString position(const QString& segment, int sequence, int sub, int tri)
{
    const bool msh = segment.compare(QLatin1String("MSH"), Qt::CaseInsensitive) == 0;
    QString p = QStringLiteral("%1-%2").arg(segment.toUpper()).arg(msh ? sequence + 1 : sequence);
    if (sub > 1 || tri > 0)
        p += QStringLiteral(".%1").arg(sub);
    if (tri > 0)
        p += QStringLiteral(".%1").arg(tri);
    return p;
}

// Problems of the stored message that did not stop it, one line each. The
// lines are notes ("Warning: "): the message has been processed by now.
void getInvalidData(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_GetInvalidData"), {});
    Connection& c = call.connection;
    QStringList lines;
    auto add = [&lines](const QString& line) {
        if (!lines.contains(line))
            lines << line;
    };

    // Message keys whose time stamps could not be read.
    const ImportedMessage message = ImportedMessage::load(c);
    for (const QString& bad : MessageFields::extract(message).badTimestamps)
        add(QStringLiteral("Warning: Invalid date/time %1.").arg(bad));

    // Mapped values: not in their lookup, or not a time stamp where the
    // mapping wants a date or a time.
    const ResultSet rs = sqlSelect(
        c, QStringLiteral("select i.segmentid, i.Sequence, i.Sub_Sequence, i.Tri_Sequence, i.Data, "
                          "m.MapToTable, m.MapToField, m.LookUpTable, m.DataFormat, "
                          // no lookup table, nothing to count: spares the subquery
                          "case when m.LookUpTable is null then 0 else "
                          "(select count(*) from HL7_LookUp l where l.LookUpTable = m.LookUpTable "
                          "and l.HL7Value = i.Data) end") +
               mappedRows + QStringLiteral("order by i.ImportID, m.MappingID"));
    for (const auto& r : rs.rows) {
        const QString data = r[4].toString();
        if (data == QLatin1String("\"\""))
            continue; // the explicit null clears a column: nothing to look up
        // The position and the target are spelt out only for a warning.
        auto where = [&r] {
            return position(r[0].toString(), r[1].toInt(), r[2].toInt(), r[3].toInt());
        };
        auto target = [&r] { return r[5].toString() + u'.' + r[6].toString(); };
        const QString lookup = r[7].toString();
        const QString format = r[8].toString().trimmed().toUpper();
        if (!lookup.isEmpty() && r[9].toInt() == 0)
            add(QStringLiteral("Warning: Unknown value(%1) in %2 for %3 (lookup %4).")
                    .arg(data, where(), target(), lookup));
        if (format == QLatin1String("D") || format == QLatin1String("T")) {
            const Hl7Timestamp ts = Hl7Timestamp::parse(data);
            const bool ok =
                ts.valid && !(format == QLatin1String("D") ? ts.date : ts.time).isEmpty();
            if (!ok)
                add(QStringLiteral("Warning: Invalid date/time %1(%2) for %3.")
                        .arg(where(), data, target()));
        }
    }

    ResultSet out;
    out.columns = QStringList{QStringLiteral("ErrorMessage")};
    for (const QString& line : lines)
        out.rows << QVector<QVariant>{line};
    call.resultSets << out;
}

} // namespace

void addMappingProcedures(ProcedureRegistry& registry)
{
    registry.add(QStringLiteral("HL7_GetMapToTable"), getMapToTable);
    registry.add(QStringLiteral("HL7_GetInvalidData"), getInvalidData);
}

} // namespace ovhl7
