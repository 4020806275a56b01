#pragma once

#include "db/EmbeddedSchema.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace ovhl7 {
class Connection;
}

namespace ovhl7::test {

// A small database of our own for the tests of the parser, the message-key
// procedures and the database log, independent of the reference database:
//   hl7_tempimport (the import table; Data of any length)
//   hl7_event (Event, event_echo, SpecialEcho), hl7_segment (segmentid),
//   invalid_data (ErrorMessage)
//   proc_calls (id, name, position, value): every call in order, a row of
//       position -1 and then its inputs (value null for a null or output
//       parameter); a call that fails leaves no record
//   proc_outputs (name, position, value): what a procedure gives back in an
//       output parameter (no row: null)
//   proc_failures (name): procedures that fail when called
// Procedures, each recording its call first and failing when listed:
//   HL7_GetAssignedEvent, HL7_ClearImport, HL7_GetSegmentID,
//   HL7_GetInvalidData (rows of their tables), HL7_CheckValid,
//   HL7_CheckValid_MH_DAD, HL7_LogMessage, HL7_LogNotes, HL7_LogProcessed,
//   HL7_FinalTask (outputs from proc_outputs).
EmbeddedSchema parserTestSchema();

// Helpers over that schema.
void setOutput(Connection& c, const QString& procedure, int position, const QVariant& value);
void failProcedure(Connection& c, const QString& procedure);
int callCount(Connection& c, const QString& procedure);
// The inputs of the last call of a procedure, by position (null as a null
// QVariant).
QVariantList lastCall(Connection& c, const QString& procedure);

} // namespace ovhl7::test
