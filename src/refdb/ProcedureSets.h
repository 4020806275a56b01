#pragma once

namespace ovhl7 {

class ProcedureRegistry;

// The reference procedures by subject; referenceProcedures() holds them all.
void addLogProcedures(ProcedureRegistry& registry); // LogMessage, LogNotes, LogProcessed, FinalTask
void addValidationProcedures(ProcedureRegistry& registry); // event table, segments, import table
void addCheckValidProcedures(ProcedureRegistry& registry); // CheckValid, CheckValid_MH_DAD
void addMappingProcedures(ProcedureRegistry& registry);    // GetMapToTable, GetInvalidData
void addRoutingProcedures(ProcedureRegistry& registry);    // CheckDatabase, CheckVoucher

} // namespace ovhl7
