/*
 * Fills MessageFields from an imported message by trying, for each value, a list of segment
 * positions in order and keeping the first that holds something, with the HL7 explicit null
 * skipped. Admit and discharge stamps go through Hl7Timestamp, and any that fail to parse are
 * listed under the label of the position they came from. Whether an SCH segment is present widens
 * the positions tried for the admit stamp and the encounter. current caches the extracted fields
 * on the connection, tied to hl7_tempimport.
 */
#include "refdb/MessageFields.h"

#include "db/Cached.h"
#include "refdb/Hl7Timestamp.h"

namespace ovhl7 {

namespace {

// The label is what badTimestamps reports; for MSH it runs one above the sequence read (MSH 3 is
// reported as MSH-4, MSH 8 as MSH-9).
struct Position
{
    const char* segment;
    int sequence;
    int component;
    const char* label; // as operators know it (HL7 numbering)
};

const QLatin1String hl7Null("\"\"");

// The first non-empty value among the positions, with its label. The HL7
// explicit null ("") names nothing and is passed over, unless keepNull.
QString firstOf(const ImportedMessage& m, std::initializer_list<Position> positions,
                const char** label = nullptr, bool keepNull = false)
{
    for (const Position& p : positions) {
        const QString v = m.value(QLatin1String(p.segment), p.sequence, p.component).trimmed();
        if (v.isEmpty() || (v == hl7Null && !keepNull))
            continue;
        if (label)
            *label = p.label;
        return v;
    }
    // With no value found the label is left untouched.
    return {};
}

void setTimestamp(const ImportedMessage& m, std::initializer_list<Position> positions,
                  QString& date, QString& time, QStringList& bad)
{
    const char* label = nullptr;
    // keepNull lets an explicit null win, so a "" in SCH-11.4 stops the search there and is handed
    // to the parser rather than falling through to PV1-44.
    const QString raw = firstOf(m, positions, &label, true);
    const Hl7Timestamp ts = Hl7Timestamp::parse(raw);
    if (!ts.valid)
        bad << QStringLiteral("%1(%2)").arg(QLatin1String(label), raw);
    date = ts.date;
    time = ts.time;
}

} // namespace

MessageFields MessageFields::extract(const ImportedMessage& m)
{
    MessageFields f;
    f.scheduling = m.hasSegment(QStringLiteral("SCH"));
    f.chartNumber = firstOf(m, {{"PID", 3, 1, "PID-3"}});

    if (f.scheduling)
        setTimestamp(m,
                     {{"SCH", 11, 4, "SCH-11"},
                      {"TQ1", 7, 1, "TQ1-7"},
                      {"AIS", 4, 1, "AIS-4"},
                      {"AIL", 6, 1, "AIL-6"},
                      {"AIP", 6, 1, "AIP-6"},
                      {"PV1", 44, 1, "PV1-44"}},
                     f.admitDate, f.admitTime, f.badTimestamps);
    else
        setTimestamp(m, {{"PV1", 44, 1, "PV1-44"}}, f.admitDate, f.admitTime, f.badTimestamps);
    setTimestamp(m, {{"PV1", 45, 1, "PV1-45"}}, f.dischargeDate, f.dischargeTime, f.badTimestamps);

    f.institution = firstOf(m, {{"PV1", 3, 4, "PV1-3"},
                                {"PV1", 39, 1, "PV1-39"},
                                {"AIL", 3, 4, "AIL-3"},
                                {"MSH", 3, 1, "MSH-4"}});
    f.encounterNumber =
        f.scheduling
            ? firstOf(m, {{"PV1", 19, 1, "PV1-19"}, {"SCH", 2, 1, "SCH-2"}, {"SCH", 1, 1, "SCH-1"}})
            : firstOf(m, {{"PV1", 19, 1, "PV1-19"}});
    f.event = firstOf(m, {{"MSH", 8, 2, "MSH-9"}, {"EVN", 1, 1, "EVN-1"}}).toUpper();

    // Takes the first PID-3 repetition typed JHN in any case; if that one holds the explicit null,
    // the search still stops there and PID-19 is used instead.
    for (int occ : m.occurrences(QStringLiteral("PID"), 3)) {
        if (m.value(QStringLiteral("PID"), 3, 5, occ)
                .trimmed()
                .compare(QLatin1String("JHN"), Qt::CaseInsensitive) == 0) {
            f.healthCard = m.value(QStringLiteral("PID"), 3, 1, occ).trimmed();
            if (f.healthCard == hl7Null)
                f.healthCard.clear();
            break;
        }
    }
    if (f.healthCard.isEmpty())
        f.healthCard = firstOf(m, {{"PID", 19, 1, "PID-19"}});

    f.priorChartNumber = firstOf(m, {{"MRG", 1, 1, "MRG-1"}});
    f.priorEncounterNumber = firstOf(m, {{"MRG", 5, 1, "MRG-5"}});
    return f;
}

MessageFields MessageFields::current(Connection& connection)
{
    return cached<MessageFields>(connection, QByteArrayLiteral("MessageFields"),
                                 {QByteArrayLiteral("hl7_tempimport")},
                                 [&] { return extract(ImportedMessage::load(connection)); });
}

} // namespace ovhl7
