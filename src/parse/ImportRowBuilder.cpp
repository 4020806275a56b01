/*
 * Turns the CR-ended lines of one message into import rows, one per non-empty leaf value, appended
 * to the caller's vector. build feeds each line to addLine, which splits it into fields, drops
 * lines of unknown segments and works out the line's occurrence. addLine then hands each field
 * down through AddField, AddComponents and AddSubComponents to AddNewRecord. Each level splits
 * into its own reused table, so a table holds only the latest split at its level. The rowAdded_
 * flag, set by AddNewRecord and cleared by addLine, decides whether addLine leaves or takes back
 * the per-id count in segments_.
 */
#include "parse/ImportRowBuilder.h"

#include "parse/ParseString.h"

#include <limits>

namespace ovhl7 {

namespace {

// An empty delimiter never counts as present, so that level is not split; only the delimiter's
// first character is looked for.
bool holds(QStringView value, QStringView delimiter)
{
    return !delimiter.isEmpty() && findDelimiter(value, delimiter.front()) >= 0;
}

bool is(QStringView id, const char* name)
{
    return id.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0;
}

// The size test rejects ids of any other length before the nine comparisons.
bool carriesSetId(QStringView id)
{
    static const char* const segments[] = {"NK1", "PV1", "AL1", "IN1", "ZCD",
                                           "ZIB", "PID", "DG1", "OBX"};
    if (id.size() != 3)
        return false;
    for (const char* s : segments)
        if (is(id, s))
            return true;
    return false;
}

// Clamps to the qint16 range: 40000 becomes 32767, so a long run of repetitions stops at that
// number instead of wrapping.
qint16 toOccurrence(int n)
{
    return static_cast<qint16>(std::min<int>(n, std::numeric_limits<qint16>::max()));
}

// A set id that is a whole number gives the occurrence; 0, an empty field,
// or anything else (text, a fraction, a number beyond 16 bits) gives 1.
int setIdOccurrence(QStringView setId)
{
    // Blanks and one leading plus are allowed: " +3 " gives 3.
    setId = setId.trimmed();
    if (setId.startsWith(u'+'))
        setId = setId.sliced(1);
    // Six or more digits cannot fit in qint16, so they give 1 without being summed.
    if (setId.isEmpty() || setId.size() > 5)
        return 1;
    int n = 0;
    for (QChar c : setId) {
        if (c < u'0' || c > u'9')
            return 1;
        n = n * 10 + (c.unicode() - u'0');
    }
    // "40000" passes the digit loop but exceeds 32767 and gives 1; "00" gives 0 and so 1.
    if (n == 0 || n > std::numeric_limits<qint16>::max())
        return 1;
    return n;
}

} // namespace

// The delimiters are copied, but known and rows are held by reference and must outlive the
// builder.
ImportRowBuilder::ImportRowBuilder(const Delimiters& delimiters, const KnownSegments& known,
                                   QVector<ImportRow>& rows, SplitErrorHandler onSplitError)
    : field_(delimiters.field), component_(delimiters.component),
      repetition_(delimiters.repetition), subComponent_(delimiters.subComponent), known_(known),
      rows_(rows), onSplitError_(std::move(onSplitError))
{
}

void ImportRowBuilder::build(QStringView text)
{
    // About one value in sixteen characters of a typical message: growing
    // the vector less often matters more than a few unused slots.
    rows_.reserve(rows_.size() + text.size() / 16 + 16);
    // GetLine shortens text on each call and returns an empty view only when just empty lines
    // remain, so the loop ends and that last empty view is skipped.
    while (!text.isEmpty()) {
        const QStringView line = GetLine(text);
        if (!line.isEmpty())
            addLine(line);
    }
}

void ImportRowBuilder::addLine(QStringView line)
{
    // Slot 1 is the segment id and slot i holds field i-1; fewer than two tokens, including a
    // failed split that gives 0, means no field to store.
    const int n = ParseString(line, fields_, field_, onSplitError_);
    if (n < 2)
        return;
    const QStringView id = fields_[1];
    // Unknown segments return here before the counter in segments_ is touched.
    if (!known_.contains(id))
        return;
    const QString segmentId = id.toString(); // shared by all rows of the line

    int occurrence = carriesSetId(id) ? setIdOccurrence(fields_[2]) : 1;
    // An empty set id always leaves occurrence at 1, so whenever the value Add returns is above 1
    // the number is taken from Search instead.
    if (fields_[2].isEmpty()) {
        const int c = segments_.Add(id);
        if (occurrence < c)
            occurrence = segments_.Search(id);
    }

    // NK1 repetitions after the first are dropped.
    const bool nk1 = is(id, "NK1");
    // Cleared so that a line that appends nothing leaves the flag false for the check at the end.
    rowAdded_ = false;
    // i runs up to n because slots start at 1; sequence is i-1, so slot 2, the set id, is stored
    // as sequence 1.
    for (int i = 2; i <= n; ++i) {
        const QStringView slot = fields_[i];
        if (slot.isEmpty())
            continue;
        const auto sequence = static_cast<qint16>(i - 1);
        // A field without the repetition character is stored under the line's own occurrence and
        // does not move the counter.
        if (!holds(slot, repetition_)) {
            AddField(slot, segmentId, sequence, toOccurrence(occurrence));
            continue;
        }
        // A failed split leaves r at 0, so the field stores nothing.
        const int r = ParseString(slot, repetitions_, repetition_, onSplitError_);
        // Restarts at the line's number for every field: with occurrence 2, "a~~b" stores a at 2
        // and b at 3, as the empty repetition is skipped without advancing.
        int kOccurrence = occurrence;
        for (int k = 1; k <= r; ++k) {
            const QStringView repetition = repetitions_[k];
            if (repetition.isEmpty() || (nk1 && k > 1))
                continue;
            // Cleared per repetition so only a repetition that stores rows advances the number;
            // one such as "^^" keeps kOccurrence for the next.
            rowAdded_ = false;
            AddField(repetition, segmentId, sequence, toOccurrence(kOccurrence));
            if (rowAdded_) {
                // Every repetition that stored rows, the first included, is counted once more
                // under the id.
                segments_.Add(id);
                ++kOccurrence;
            }
        }
    }
    // When the flag is false after the last field, the line is taken back off its id's count.
    if (!rowAdded_)
        segments_.Subtract(id);
}

void ImportRowBuilder::AddField(QStringView value, const QString& segmentId, qint16 sequence,
                                qint16 occurrence)
{
    // A value without components gets sub-sequence 1 and tri-sequence 0.
    if (!holds(value, component_))
        AddNewRecord(value, segmentId, sequence, 1, 0, occurrence);
    else
        AddComponents(value, segmentId, sequence, occurrence);
}

void ImportRowBuilder::AddComponents(QStringView value, const QString& segmentId, qint16 sequence,
                                     qint16 occurrence)
{
    // Numbering follows the split position, so "a^^c" stores a as component 1 and c as 3; a failed
    // split stores nothing.
    const int m = ParseString(value, components_, component_, onSplitError_);
    for (int j = 1; j <= m; ++j) {
        const QStringView component = components_[j];
        if (component.isEmpty())
            continue;
        if (holds(component, subComponent_))
            AddSubComponents(component, segmentId, sequence, static_cast<qint16>(j), occurrence);
        else
            AddNewRecord(component, segmentId, sequence, static_cast<qint16>(j), 0, occurrence);
    }
}

void ImportRowBuilder::AddSubComponents(QStringView component, const QString& segmentId,
                                        qint16 sequence, qint16 subSequence, qint16 occurrence)
{
    // Sub-components keep their split positions too: "x&&z" gives tri-sequences 1 and 3 under the
    // component's subSequence.
    const int s = ParseString(component, subComponents_, subComponent_, onSplitError_);
    for (int t = 1; t <= s; ++t) {
        const QStringView sub = subComponents_[t];
        if (!sub.isEmpty())
            AddNewRecord(sub, segmentId, sequence, subSequence, static_cast<qint16>(t), occurrence);
    }
}

void ImportRowBuilder::AddNewRecord(QStringView data, const QString& segmentId, qint16 sequence,
                                    qint16 subSequence, qint16 triSequence, qint16 occurrence)
{
    rows_.append(
        ImportRow{occurrence, segmentId, sequence, data.toString(), subSequence, triSequence});
    // The flag is set only here; addLine clears and reads it.
    rowAdded_ = true;
}

} // namespace ovhl7
