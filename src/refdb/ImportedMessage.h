#pragma once

#include "common/ImportRow.h"
#include "db/AsciiCase.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace ovhl7 {

class Connection;

// The current message as the import rows hold it, read by HL7 position.
// Segment ids compare ignoring case (rows keep them as written). Sequence
// is the stored field number, so MSH fields are one lower than their HL7
// number: use msh() for those.
class ImportedMessage
{
  public:
    ImportedMessage() = default;
    explicit ImportedMessage(QVector<ImportRow> rows);

    // Reads hl7_tempimport in the order the rows were written (ImportID).
    static ImportedMessage load(Connection& connection);

    // The value of a component at an occurrence (0: the lowest occurrence
    // that has the field). A component stored in sub-components reads as
    // its first non-empty sub-component. Empty when absent.
    QString value(const QString& segment, int sequence, int component = 1,
                  int occurrence = 0) const;
    // MSH field by its HL7 number.
    QString msh(int field, int component = 1) const { return value("MSH", field - 1, component); }

    bool hasSegment(const QString& segment) const;
    // The occurrences that hold a field, lowest first.
    QVector<int> occurrences(const QString& segment, int sequence) const;

    const QVector<ImportRow>& rows() const { return rows_; }

  private:
    static ImportedMessage read(Connection& connection);
    // The rows of a segment id (compared ignoring case), in row order.
    const QVector<int>* rowsOf(const QString& segment) const;

    QVector<ImportRow> rows_;
    // Row numbers by segment id, case folded: the procedures ask for values
    // by segment many times per message.
    QHash<FoldedName, QVector<int>> bySegment_;
};

} // namespace ovhl7
