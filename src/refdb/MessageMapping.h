#pragma once

#include "common/ImportRow.h"
#include "db/AsciiCase.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace ovhl7 {

class Connection;

// One import row of the current message met by one mapping row at the
// same position (segment id ignoring case, sequence, component,
// sub-component), with the lookup's answer for the row's data.
struct MappedRow
{
    ImportRow import;
    qint64 mappingId = 0;
    QString mapToTable, mapToField, lookUpTable, dataFormat, isUpdatable; // as stored
    bool lookedUp = false; // HL7_LookUp has (LookUpTable, Data)
    QVariant lookUpValue;  // its LookUpValue (null when none)
};

// The current message (hl7_tempimport) seen through the field mapping
// (HL7_FieldMapping, HL7_LookUp): what the mapping procedures of a message
// share. Kept by the connection while those tables are unchanged.
class MessageMapping
{
  public:
    static MessageMapping current(Connection& connection);

    // In import order, and for one import row in mapping order (ImportID,
    // MappingID).
    const QVector<MappedRow>& rows() const { return rows_; }

    // The mapped tables in their processing order (HL7_MapTable's
    // ProcessOrder, compared by name ignoring case; tables without one
    // last), then by name.
    static QStringList tablesInOrder(Connection& connection);

  private:
    static MessageMapping read(Connection& connection);

    QVector<MappedRow> rows_;
};

} // namespace ovhl7
