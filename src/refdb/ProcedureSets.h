#pragma once

namespace ovhl7 {

class ProcedureRegistry;

// The reference procedures by subject; referenceProcedures() holds them all.
void addLogProcedures(ProcedureRegistry& registry); // LogMessage, LogNotes, LogProcessed, FinalTask
void addValidationProcedures(ProcedureRegistry& registry); // event table, segments, import table
void addCheckValidProcedures(ProcedureRegistry& registry); // CheckValid, CheckValid_MH_DAD
void addMappingProcedures(ProcedureRegistry& registry);    // GetMapToTable, GetInvalidData
void addRoutingProcedures(ProcedureRegistry& registry);    // CheckDatabase, CheckVoucher
void addClientIndexProcedures(
    ProcedureRegistry& registry);                        // GetPatientID, EditCPI, volumes, lookups
void addAbstractProcedures(ProcedureRegistry& registry); // visits, EditAbstract, history
void addAbstractDischargeProcedures(ProcedureRegistry& registry); // CancelDischarge
void addAbstractTableProcedures(
    ProcedureRegistry& registry); // mapping views, whole-table editors, CJRR, SCU
void addMergeProcedures(ProcedureRegistry& registry);          // A18, A35, A36, A37, A39, A45
void addContinuingCareProcedures(ProcedureRegistry& registry); // CC_A04 ... CC_A13
void addRehabilitationProcedures(
    ProcedureRegistry& registry);                            // RH_Sql*, RH_ClientInfo, RH_A08/11/13
void addMentalHealthProcedures(ProcedureRegistry& registry); // MH_A01 ... MH_A13
void addCrsProcedures(ProcedureRegistry& registry);          // CRS_A01 ... CRS_A13
void addPullListProcedures(ProcedureRegistry& registry);     // PL_S12 ... PL_S15

} // namespace ovhl7
