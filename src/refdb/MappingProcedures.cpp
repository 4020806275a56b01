// The field mapping seen from the current message: which tables it fills
// (HL7_GetMapToTable) and which of its values the lookups do not know
// (HL7_GetInvalidData).

#include "db/AsciiCase.h"
#include "db/Procedure.h"
#include "db/Sql.h"
#include "refdb/Hl7Timestamp.h"
#include "refdb/MessageFields.h"
#include "refdb/MessageMapping.h"
#include "refdb/ProcArgs.h"
#include "refdb/ProcedureSets.h"

namespace ovhl7 {

namespace {

// The mapped tables of the current message in their processing order
// (HL7_MapTable; tables without an order come last, by name).
void getMapToTable(ProcedureCall& call)
{
    ProcArgs a(call, QStringLiteral("HL7_GetMapToTable"), {});
    ResultSet out;
    out.columns = QStringList{QStringLiteral("MapToTable")};
    for (const QString& table : MessageMapping::tablesInOrder(call.connection))
        out.rows << QVector<QVariant>{table};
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
    for (const QString& bad : MessageFields::current(c).badTimestamps)
        add(QStringLiteral("Warning: Invalid date/time %1.").arg(bad));

    // Mapped values: not in their lookup, or not a time stamp where the
    // mapping wants a date or a time.
    const MessageMapping mapping = MessageMapping::current(c);
    for (const MappedRow& r : mapping.rows()) {
        const QString& data = r.import.Data;
        if (data == QLatin1String("\"\""))
            continue; // the explicit null clears a column: nothing to look up
        // The position and the target are spelt out only for a warning.
        auto where = [&r] {
            return position(r.import.segmentid, r.import.Sequence, r.import.Sub_Sequence,
                            r.import.Tri_Sequence);
        };
        auto target = [&r] { return r.mapToTable + u'.' + r.mapToField; };
        const QString& lookup = r.lookUpTable;
        const QString format = upperCased(r.dataFormat.trimmed());
        if (!lookup.isEmpty() && !r.lookedUp)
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
