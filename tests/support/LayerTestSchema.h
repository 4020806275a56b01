#pragma once

#include "db/EmbeddedSchema.h"

namespace ovhl7::test {

// A small schema of our own for the database-layer tests, independent of
// the reference database:
//   test_items (id key assigned by the database, chart not null, name, amount)
//   map_to_table (MapToTable)
//   hl7_tempimport (the import table's columns; segmentid not null)
// and procedures that run real SQL on it:
//   Test_Echo(Name in, Number in, Msg out, Next out): Msg = "  " Name "  ",
//       Next = Number + 1
//   Test_Null(Msg out): Msg = null
//   Test_AddItem(Chart in, Name in, ID out), Test_AddThenFail(Chart in)
//   Test_AddTwoThen(Chart in): two Test_AddItem calls, then fails when Chart
//       is "fail"
//   Test_TwoResults: a count, then the rows of test_items
//   Test_NoResult, Test_Sleep (runs far longer than any test's time-out)
//   HL7_GetMapToTable: the rows of map_to_table
EmbeddedSchema layerTestSchema();

} // namespace ovhl7::test
