#pragma once

#include "common/Delimiters.h"
#include "common/ImportRow.h"
#include "parse/CSegment.h"
#include "parse/KnownSegments.h"
#include "parse/ParseString.h"
#include "parse/SplitTable.h"

#include <QString>
#include <QStringView>
#include <QVector>

namespace ovhl7 {

// The second pass over a message: one import row for every non-empty field,
// component and sub-component of every known segment.
//
// Numbering of a line's rows (Occurrence):
//   - NK1 PV1 AL1 IN1 ZCD ZIB PID DG1 OBX carry a set id in field 1: a
//     whole number there is the occurrence (0 and anything else count as 1);
//   - a line whose field 1 is empty is numbered by its order among the lines
//     of its segment id (1, 2, 3 ...); other lines have occurrence 1;
//   - the repetitions of a field are successive occurrences of the segment,
//     the first keeping the line's own number; an NK1 keeps only the first
//     repetition of each field;
//   - a line that stores nothing does not advance the numbering of its id.
// Sequence is the field number (MSH fields one lower, the MSH line being
// split like any other), Sub_Sequence the component (1 for a field stored
// whole), Tri_Sequence the sub-component (0 when none). Values are stored
// as received: escape sequences are not decoded.
//
// The split tables live in the builder, one builder per message.
class ImportRowBuilder
{
  public:
    ImportRowBuilder(const Delimiters& delimiters, const KnownSegments& known,
                     QVector<ImportRow>& rows, SplitErrorHandler onSplitError = {});
    ImportRowBuilder(const ImportRowBuilder&) = delete;
    ImportRowBuilder& operator=(const ImportRowBuilder&) = delete;

    // Appends the rows of every line of text (lines ended by CR).
    void build(QStringView text);

    // A value of field `sequence`: stored whole unless it has components.
    void AddField(QStringView value, const QString& segmentId, qint16 sequence, qint16 occurrence);
    // Every non-empty component j of value, split further when it has
    // sub-components.
    void AddComponents(QStringView value, const QString& segmentId, qint16 sequence,
                       qint16 occurrence);
    // Every non-empty sub-component t of component j; the component itself
    // gets no row of its own.
    void AddSubComponents(QStringView component, const QString& segmentId, qint16 sequence,
                          qint16 subSequence, qint16 occurrence);
    // One row, in the column order of hl7_tempimport; sets RowAdded.
    void AddNewRecord(QStringView data, const QString& segmentId, qint16 sequence,
                      qint16 subSequence, qint16 triSequence, qint16 occurrence);

    bool RowAdded() const { return rowAdded_; }

  private:
    void addLine(QStringView line);

    QString field_, component_, repetition_, subComponent_;
    const KnownSegments& known_;
    QVector<ImportRow>& rows_;
    SplitErrorHandler onSplitError_;

    FieldTable fields_;
    PartTable repetitions_;
    PartTable components_;
    PartTable subComponents_;
    CSegment segments_;
    bool rowAdded_ = false;
};

} // namespace ovhl7
