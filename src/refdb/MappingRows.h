#pragma once

#include "db/ResultSet.h"

#include <QString>

namespace ovhl7 {

class Connection;

// The current message's import rows that the field mapping assigns to one
// abstract table, one row per import row and mapping row, with the columns
// the mapping editors read: MapToField, Data (as received), LookUpValue,
// Occurrence and IsUpdatable, ordered by occurrence, then as the rows
// arrived, then as the mapping lists them.
//
// LookUpValue is the value to store: with a lookup table, the translation
// of Data (null when the lookup lacks it); without, Data itself, or for
// DataFormat "D" or "T" the date or time of an HL7 time stamp (null when
// Data is no time stamp). The explicit null ("") has no translation.
namespace MappingRows {

ResultSet load(Connection& connection, const QString& table);

} // namespace MappingRows
} // namespace ovhl7
