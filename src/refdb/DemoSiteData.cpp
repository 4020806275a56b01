/*
 * Fills the reference tables of a database with a small demo site: hospitals, institutions,
 * events, segments, mapped tables with their process order, field mappings, lookups, provider
 * types, providers, two voucher rules and one routing rule. Each table's rows are constant arrays
 * of plain structs whose const char* fields are null where the column is to be null. insert walks
 * the arrays in a fixed order and writes each row with one parameterised statement through
 * sqlExecute. The helpers text and integerOrNull turn a null pointer or a zero into a typed null
 * QVariant. Hospitals are written before the institutions that carry their ids.
 */
#include "refdb/DemoSiteData.h"

#include "db/Sql.h"

#include <QVariant>

namespace ovhl7::DemoSiteData {

namespace {

// clang-format off

struct Hospital { int id; const char* name; };
// HospitalID 1 and 2 are the values the institution rows give in their hospital column.
const Hospital hospitals[] = {
    {1, "General Hospital"},
    {2, "Northern Regional Health Centre"},
};

// Institutions: messages name them by code in their facility fields
// (PV1-3.4, PV1-39, AIL-3.4 or MSH-4).
struct InstitutionRow
{
    // careType is a one-letter code; the voucher rules written at the end of insert match "D" (day
    // surgery, 1003) and "A" (acute, 1001 and 2001). site and hospital are written as plain
    // integers.
    int number; const char* code; const char* name; const char* careType; const char* icdType;
    // dadInstitution 0 becomes null through integerOrNull, so only 1007, the one row with MHtoDAD
    // "Y", names a DAD institution (1001). lockDown is null except for 2001.
    int site; int hospital; const char* lockDown; const char* mhToDad; int dadInstitution;
    const char* cjrr; const char* specialA08;
};
// Institution numbers begin with their hospital id: 1001 to 1009 belong to hospital 1, and 2001
// and 2002 to hospital 2. Every row has ICD type "X". Only 1001 has CJRR "Y", and only 1002 has
// SpecialA08 "Y".
const InstitutionRow institutions[] = {
    // number code         name                                care ICD site hosp lockdown      MHtoDAD DAD   CJRR SpecA08
    {1001, "GENHOSP",   "General Hospital inpatients",         "A", "X", 1, 1, nullptr,      "N", 0,    "Y", "N"},
    {1002, "GENER",     "General Hospital emergency",          "B", "X", 1, 1, nullptr,      "N", 0,    "N", "Y"},
    {1003, "GENDS",     "General Hospital day surgery",        "D", "X", 1, 1, nullptr,      "N", 0,    "N", "N"},
    {1004, "GENCLINIC", "General Hospital clinics",            "N", "X", 1, 1, nullptr,      "N", 0,    "N", "N"},
    {1005, "GENLTC",    "General Hospital continuing care",    "K", "X", 2, 1, nullptr,      "N", 0,    "N", "N"},
    {1006, "GENREHAB",  "General Hospital rehabilitation",     "R", "X", 2, 1, nullptr,      "N", 0,    "N", "N"},
    {1007, "GENMH",     "General Hospital mental health",      "M", "X", 1, 1, nullptr,      "Y", 1001, "N", "N"},
    {1008, "GENCRS",    "General Hospital CRS",                "L", "X", 2, 1, nullptr,      "N", 0,    "N", "N"},
    {1009, "GENRECORDS","General Hospital health records",     "P", "X", 1, 1, nullptr,      "N", 0,    "N", "N"},
    {2001, "NORTHHOSP", "Northern Regional inpatients",        "A", "X", 1, 2, "2005-04-01", "N", 0,    "N", "N"},
    {2002, "NORTHMH",   "Northern Regional mental health",     "M", "X", 1, 2, nullptr,      "N", 0,    "N", "N"},
};

// Events: each is processed as itself unless it echoes another one.
// A05 may create a missing client-index entry ("C"); A06 closes the open
// outpatient visit on its admit date ("K"); a pending admit (A14)
// is taken as an update of the client index only (A08 with "C").
struct EventRow { const char* event; const char* echo; const char* special; const char* description; };
// Forty-nine rows, A01 to A45 and S12 to S15. Only A14 echoes a different event (A08), and only
// A05, A06 and A14 carry a special value.
const EventRow events[] = {
    {"A01", "A01", nullptr, "Admit/visit notification"},
    {"A02", "A02", nullptr, "Transfer a patient"},
    {"A03", "A03", nullptr, "Discharge/end visit"},
    {"A04", "A04", nullptr, "Register a patient"},
    {"A05", "A05", "C",     "Pre-admit a patient"},
    {"A06", "A06", "K",     "Change an outpatient to an inpatient"},
    {"A07", "A07", nullptr, "Change an inpatient to an outpatient"},
    {"A08", "A08", nullptr, "Update patient information"},
    {"A09", "A09", nullptr, "Patient departing - tracking"},
    {"A10", "A10", nullptr, "Patient arriving - tracking"},
    {"A11", "A11", nullptr, "Cancel admit/visit notification"},
    {"A12", "A12", nullptr, "Cancel transfer"},
    {"A13", "A13", nullptr, "Cancel discharge/end visit"},
    {"A14", "A08", "C",     "Pending admit"},
    {"A15", "A15", nullptr, "Pending transfer"},
    {"A16", "A16", nullptr, "Pending discharge"},
    {"A17", "A17", nullptr, "Swap patients"},
    {"A18", "A18", nullptr, "Merge patient information"},
    {"A19", "A19", nullptr, "Patient query"},
    {"A20", "A20", nullptr, "Bed status update"},
    {"A21", "A21", nullptr, "Patient goes on a leave of absence"},
    {"A22", "A22", nullptr, "Patient returns from a leave of absence"},
    {"A23", "A23", nullptr, "Delete a patient record"},
    {"A24", "A24", nullptr, "Link patient information"},
    {"A25", "A25", nullptr, "Cancel pending discharge"},
    {"A26", "A26", nullptr, "Cancel pending transfer"},
    {"A27", "A27", nullptr, "Cancel pending admit"},
    {"A28", "A28", nullptr, "Add person information"},
    {"A29", "A29", nullptr, "Delete person information"},
    {"A30", "A30", nullptr, "Merge person information"},
    {"A31", "A31", nullptr, "Update person information"},
    {"A32", "A32", nullptr, "Cancel patient arriving - tracking"},
    {"A33", "A33", nullptr, "Cancel patient departing - tracking"},
    {"A34", "A34", nullptr, "Merge patient information - patient ID only"},
    {"A35", "A35", nullptr, "Merge patient information - account number only"},
    {"A36", "A36", nullptr, "Merge patient information - patient ID and account number"},
    {"A37", "A37", nullptr, "Unlink patient information"},
    {"A38", "A38", nullptr, "Cancel pre-admit"},
    {"A39", "A39", nullptr, "Merge person - patient ID"},
    {"A40", "A40", nullptr, "Merge patient - patient identifier list"},
    {"A41", "A41", nullptr, "Merge account - patient account number"},
    {"A42", "A42", nullptr, "Merge visit - visit number"},
    {"A43", "A43", nullptr, "Move patient information - patient identifier list"},
    {"A44", "A44", nullptr, "Move account information - patient account number"},
    {"A45", "A45", nullptr, "Move visit information - visit number"},
    {"S12", "S12", nullptr, "Notification of new appointment booking"},
    {"S13", "S13", nullptr, "Notification of appointment rescheduling"},
    {"S14", "S14", nullptr, "Notification of appointment modification"},
    {"S15", "S15", nullptr, "Notification of appointment cancellation"},
};

struct SegmentRow { const char* id; const char* description; };
// Every segment id used by the mapping rows (PID, PV1, DG1, PR1, ZCD, NTE) has a row here; the ids
// are stored in upper case as written.
const SegmentRow segments[] = {
    {"MSH", "Message header"},            {"EVN", "Event type"},
    {"SFT", "Software"},
    {"PID", "Patient identification"},    {"PD1", "Patient additional demographic"},
    {"NK1", "Next of kin"},               {"PV1", "Patient visit"},
    {"PV2", "Patient visit - additional"},{"DB1", "Disability"},
    {"OBX", "Observation"},               {"AL1", "Allergy"},
    {"DG1", "Diagnosis"},                 {"DRG", "Diagnosis related group"},
    {"PR1", "Procedures"},                {"ROL", "Role"},
    {"GT1", "Guarantor"},                 {"IN1", "Insurance"},
    {"IN2", "Insurance additional"},      {"IN3", "Insurance certification"},
    {"ACC", "Accident"},                  {"MRG", "Merge patient information"},
    {"NTE", "Notes and comments"},        {"SCH", "Scheduling activity"},
    {"TQ1", "Timing/quantity"},           {"RGS", "Resource group"},
    {"AIS", "Appointment information - service"},
    {"AIG", "Appointment information - general resource"},
    {"AIL", "Appointment information - location"},
    {"AIP", "Appointment information - personnel"},
    {"ZCD", "Site segment: clinical data"},
    {"ZIB", "Site segment: insurance billing"},
};

// The order in which handlers walk the mapped tables: the client index,
// then the abstract (which creates it), then its side tables.
struct MapTableRow { const char* table; int order; };
// The array is not in process order; only the number column carries it, so AB_SPECIALCAREUNIT (65)
// and AB_MIS (66) fall between AB_INTERVENTION (60) and AB_BASICOPTION (70). Every table named by
// a mapping row has a row here.
const MapTableRow mapTables[] = {
    {"CM_CPI", 10},          {"RH_CLIENTINFO", 15},   {"AB_ABSTRACT", 20},     {"AB_PATIENTSERVICE", 30},
    {"AB_PROVIDER", 40},     {"AB_DIAGNOSIS", 50},    {"AB_INTERVENTION", 60},
    {"AB_BASICOPTION", 70},  {"AB_DEATHINFORMATION", 80}, {"AB_NOTES", 90},
    {"AB_SPECIALCAREUNIT", 65}, {"AB_MIS", 66},       {"AB_ANCILLARY", 71},
    {"AB_BLOOD", 72},        {"AB_CANCERSTAGING", 73}, {"AB_MENTALHEALTH", 74},
    {"AB_REPRODUCTIVECARE", 75}, {"AB_THERAPEUTIC", 76}, {"AB_UDABSTRACTING", 77},
    {"AB_NACRS", 100},       {"AB_PROJECT", 105},     {"AB_CJRR", 110},
    {"CJRR_ABSTRACT", 120},  {"AB_USERDEFINED", 130},
};

// Field mapping. Positions as the import rows store them: field, component
// (1 for a field stored whole), sub-component (0 when not split).
struct MappingRow
{
    // For example, {"PID", 5, 2, 0} is PID-5 component 2 stored whole, and {"PID", 5, 1, 1} is the
    // first sub-component of component 1.
    const char* segment; int sequence; int sub; int tri;
    // lookup names a table of the lookups array, or is null for a value stored as received. format
    // is "D" or "T" where one field feeds both a date column and a time column, as PR1-5 does for
    // IntervDate and IntervTime.
    const char* table; const char* field; const char* lookup; const char* format;
    // updatable becomes the IsUpdatable column and is "Y" or "N" on every row.
    const char* updatable; const char* description;
};
// One source position may feed several targets: PID-8 goes to CM_CPI.Gender and
// AB_ABSTRACT.Gender, PV1-10 to MainPatientService and PatientService, and PID-5 to LastName both
// whole and as its first sub-component. Every lookup name used here has rows in the lookups array.
const MappingRow mappings[] = {
    // Client index
    {"PID", 3, 1, 0,  "CM_CPI", "ChartNumber",      nullptr,  nullptr, "Y", "Chart number"},
    {"PID", 5, 1, 0,  "CM_CPI", "LastName",         nullptr,  nullptr, "Y", "Family name"},
    {"PID", 5, 1, 1,  "CM_CPI", "LastName",         nullptr,  nullptr, "Y", "Family name (surname part)"},
    {"PID", 5, 2, 0,  "CM_CPI", "FirstName",        nullptr,  nullptr, "Y", "Given name"},
    {"PID", 5, 3, 0,  "CM_CPI", "MiddleName",       nullptr,  nullptr, "Y", "Second given name"},
    {"PID", 7, 1, 0,  "CM_CPI", "BirthDate",        nullptr,  "D",     "Y", "Date of birth"},
    {"PID", 8, 1, 0,  "CM_CPI", "Gender",           "GENDER", nullptr, "Y", "Administrative sex"},
    {"PID", 11, 1, 0, "CM_CPI", "Address",          nullptr,  nullptr, "Y", "Street address"},
    {"PID", 11, 3, 0, "CM_CPI", "City",             nullptr,  nullptr, "Y", "City"},
    {"PID", 11, 4, 0, "CM_CPI", "Province",         nullptr,  nullptr, "Y", "Province"},
    {"PID", 11, 5, 0, "CM_CPI", "PostalCode",       nullptr,  nullptr, "Y", "Postal code"},
    {"PID", 13, 1, 0, "CM_CPI", "Phone",            nullptr,  nullptr, "Y", "Home phone"},
    {"PID", 19, 1, 0, "CM_CPI", "HealthCardNumber", nullptr,  nullptr, "Y", "Health card number"},
    // Rehabilitation assessments (other programmes keep their stays by
    // their procedures alone and map nothing but the client index)
    {"PV1", 2, 1, 0,  "RH_CLIENTINFO", "PatientClass", nullptr, nullptr, "Y", "Patient class"},
    // Abstract
    {"PID", 8, 1, 0,  "AB_ABSTRACT", "Gender",              "GENDER",        nullptr, "N", "Administrative sex"},
    {"PV1", 4, 1, 0,  "AB_ABSTRACT", "AdmitCategory",       "ADMITCATEGORY", nullptr, "N", "Admission type"},
    {"PV1", 14, 1, 0, "AB_ABSTRACT", "EntryCode",           "ENTRYCODE",     nullptr, "N", "Admit source"},
    {"PV1", 10, 1, 0, "AB_ABSTRACT", "MainPatientService",  "SERVICE",       nullptr, "N", "Hospital service"},
    {"PV1", 36, 1, 0, "AB_ABSTRACT", "DischargeDisposition","DISPOSITION",   nullptr, "N", "Discharge disposition"},
    // Patient service (nursing area and its service)
    {"PV1", 3, 1, 0,  "AB_PATIENTSERVICE", "ServiceNursingArea", "NURSINGAREA", nullptr, "Y", "Point of care"},
    {"PV1", 3, 2, 0,  "AB_PATIENTSERVICE", "Room",               nullptr,   nullptr, "Y", "Room"},
    {"PV1", 3, 3, 0,  "AB_PATIENTSERVICE", "Bed",                nullptr,   nullptr, "Y", "Bed"},
    {"PV1", 10, 1, 0, "AB_PATIENTSERVICE", "PatientService",     "SERVICE", nullptr, "Y", "Hospital service"},
    // Providers
    {"PV1", 7, 1, 0,  "AB_PROVIDER", "AttendingPhysician", nullptr, nullptr, "N", "Attending doctor"},
    {"PV1", 17, 1, 0, "AB_PROVIDER", "AdmittingDoctor",    nullptr, nullptr, "N", "Admitting doctor"},
    {"PV1", 8, 1, 0,  "AB_PROVIDER", "ReferringDoctor",    nullptr, nullptr, "N", "Referring doctor"},
    {"PV1", 9, 1, 0,  "AB_PROVIDER", "ConsultingDoctor",   nullptr, nullptr, "N", "Consulting doctor"},
    // Diagnoses and interventions, one row per DG1 / PR1
    {"DG1", 3, 1, 0,  "AB_DIAGNOSIS", "DiagnosisCode",    "ICD10CA",   nullptr, "N", "Diagnosis code"},
    {"DG1", 6, 1, 0,  "AB_DIAGNOSIS", "DiagnosisType",    "DIAGTYPE",  nullptr, "N", "Diagnosis type"},
    {"PR1", 3, 1, 0,  "AB_INTERVENTION", "IntervCode",    "CCI",       nullptr, "N", "Intervention code"},
    {"PR1", 5, 1, 0,  "AB_INTERVENTION", "IntervDate",    nullptr,     "D",     "N", "Intervention date"},
    {"PR1", 5, 1, 0,  "AB_INTERVENTION", "IntervTime",    nullptr,     "T",     "N", "Intervention time"},
    // Joint replacements are reported to the registry (CJRR institutions)
    {"PR1", 3, 1, 0,  "CJRR_ABSTRACT", "InterventionCode", nullptr,    nullptr, "Y", "Joint replacement"},
    // Basic options
    {"PID", 15, 1, 0, "AB_BASICOPTION", "Language",       "LANGUAGE",  nullptr, "Y", "Primary language"},
    {"PID", 16, 1, 0, "AB_BASICOPTION", "MaritalStatus",  "MARITAL",   nullptr, "Y", "Marital status"},
    // Death
    {"PID", 29, 1, 0, "AB_DEATHINFORMATION", "DeathDate", nullptr,     "D",     "N", "Date of death"},
    {"PID", 29, 1, 0, "AB_DEATHINFORMATION", "DeathTime", nullptr,     "T",     "N", "Time of death"},
    {"PID", 30, 1, 0, "AB_DEATHINFORMATION", "DeathIndicator", "YESNO", nullptr, "N", "Death indicator"},
    // The site's clinical-data segment: one ZCD per special-care stay,
    // with the abstract's clinical side tables
    {"ZCD", 2, 1, 0,  "AB_SPECIALCAREUNIT", "SCUUnit",         "SCU",         nullptr, "Y", "Special care unit"},
    {"ZCD", 3, 1, 0,  "AB_SPECIALCAREUNIT", "SCUAdmitDate",    nullptr,       "D",     "Y", "Unit admission date"},
    {"ZCD", 3, 1, 0,  "AB_SPECIALCAREUNIT", "SCUAdmitTime",    nullptr,       "T",     "Y", "Unit admission time"},
    {"ZCD", 4, 1, 0,  "AB_BLOOD",           "RedBloodCells",   nullptr,       nullptr, "Y", "Red cell units"},
    {"ZCD", 5, 1, 0,  "AB_BLOOD",           "Platelets",       nullptr,       nullptr, "Y", "Platelet units"},
    {"ZCD", 6, 1, 0,  "AB_MIS",             "MISFunctionalCentre", nullptr,   nullptr, "Y", "Functional centre"},
    {"ZCD", 7, 1, 0,  "AB_MIS",             "MISValue",        nullptr,       nullptr, "Y", "Workload value"},
    {"ZCD", 8, 1, 0,  "AB_ANCILLARY",       "LabTests",        "YESNO",       nullptr, "Y", "Laboratory tests"},
    {"ZCD", 9, 1, 0,  "AB_ANCILLARY",       "DiagnosticImaging", "YESNO",     nullptr, "Y", "Diagnostic imaging"},
    {"ZCD", 10, 1, 0, "AB_CANCERSTAGING",   "StagingSystem",   nullptr,       nullptr, "N", "Staging system"},
    {"ZCD", 11, 1, 0, "AB_CANCERSTAGING",   "StageGroup",      nullptr,       nullptr, "N", "Stage group"},
    {"ZCD", 12, 1, 0, "AB_MENTALHEALTH",    "LegalStatus",     "LEGALSTATUS", nullptr, "Y", "Legal status"},
    {"ZCD", 13, 1, 0, "AB_REPRODUCTIVECARE", "Gravida",        nullptr,       nullptr, "N", "Gravida"},
    {"ZCD", 14, 1, 0, "AB_REPRODUCTIVECARE", "LivingChildren", nullptr,       nullptr, "N", "Living children"},
    {"ZCD", 15, 1, 0, "AB_THERAPEUTIC",     "Physiotherapy",   "YESNO",       nullptr, "Y", "Physiotherapy"},
    {"ZCD", 16, 1, 0, "AB_UDABSTRACTING",   "UDField1",        nullptr,       nullptr, "Y", "Site field 1"},
    {"ZCD", 17, 1, 0, "AB_USERDEFINED",     "UserField1",      nullptr,       nullptr, "Y", "User field 1"},
    {"ZCD", 18, 1, 0, "AB_NACRS",           "TriageLevel",     nullptr,       nullptr, "N", "Triage level"},
    {"ZCD", 19, 1, 0, "AB_PROJECT",         "ProjectNumber",   nullptr,       nullptr, "Y", "Special project"},
    {"ZCD", 20, 1, 0, "AB_PROJECT",         "ProjectValue",    nullptr,       nullptr, "Y", "Special project value"},
    // Notes, appended message by message
    {"NTE", 3, 1, 0,  "AB_NOTES", "Notes",                nullptr,     nullptr, "Y", "Comment"},
};

// Lookups: HL7 value -> value stored in the abstract.
struct LookUpRow { const char* table; const char* hl7; const char* value; const char* description; };
// Within one lookup table each HL7 value appears once, but several may share a stored value:
// ADMITCATEGORY E, U, A and L all give "U". Codes may be reshaped, as ICD10CA "I20.0" gives "I200"
// without the dot.
const LookUpRow lookups[] = {
    {"GENDER", "M", "M", "Male"},
    {"GENDER", "F", "F", "Female"},
    {"GENDER", "U", "U", "Unknown"},
    {"GENDER", "O", "O", "Other"},
    {"ADMITCATEGORY", "E", "U", "Emergency: urgent/emergent"},
    {"ADMITCATEGORY", "U", "U", "Urgent: urgent/emergent"},
    {"ADMITCATEGORY", "A", "U", "Accident: urgent/emergent"},
    {"ADMITCATEGORY", "C", "L", "Elective"},
    {"ADMITCATEGORY", "R", "L", "Routine: elective"},
    {"ADMITCATEGORY", "L", "U", "Labour and delivery: urgent/emergent"},
    {"ADMITCATEGORY", "N", "N", "Newborn"},
    {"ENTRYCODE", "1", "D", "Physician referral: direct"},
    {"ENTRYCODE", "2", "C", "Clinic referral: clinic"},
    {"ENTRYCODE", "4", "D", "Transfer from a hospital: direct"},
    {"ENTRYCODE", "7", "E", "Emergency room"},
    {"SERVICE", "MED", "10", "General medicine"},
    {"SERVICE", "SUR", "20", "General surgery"},
    {"SERVICE", "OBS", "30", "Obstetrics"},
    {"SERVICE", "PED", "40", "Paediatrics"},
    {"SERVICE", "PSY", "50", "Psychiatry"},
    {"DISPOSITION", "01", "04", "Home"},
    {"DISPOSITION", "02", "01", "Transferred to acute care"},
    {"DISPOSITION", "07", "06", "Left against medical advice"},
    {"DISPOSITION", "20", "07", "Died"},
    {"DIAGTYPE", "A", "3", "Admitting: secondary"},
    {"DIAGTYPE", "W", "3", "Working: secondary"},
    {"DIAGTYPE", "F", "M", "Final: most responsible"},
    {"LANGUAGE", "ENG", "E", "English"},
    {"LANGUAGE", "FRE", "F", "French"},
    {"MARITAL", "S", "S", "Single"},
    {"MARITAL", "M", "M", "Married"},
    {"MARITAL", "D", "D", "Divorced"},
    {"MARITAL", "W", "W", "Widowed"},
    {"NURSINGAREA", "W1", "1WEST", "Ward 1 West"},
    {"NURSINGAREA", "W2", "2WEST", "Ward 2 West"},
    {"NURSINGAREA", "W3", "3EAST", "Ward 3 East"},
    {"NURSINGAREA", "ICU", "ICU", "Intensive care"},
    {"NURSINGAREA", "ER", "EMERG", "Emergency department"},
    {"NURSINGAREA", "DS", "DAYSURG", "Day surgery unit"},
    {"ICD10CA", "I20.0", "I200", "Unstable angina"},
    {"ICD10CA", "I10", "I10", "Essential hypertension"},
    {"ICD10CA", "E11.9", "E119", "Type 2 diabetes without complications"},
    {"ICD10CA", "J18.9", "J189", "Pneumonia, unspecified"},
    {"ICD10CA", "K35.8", "K358", "Acute appendicitis, other"},
    {"ICD10CA", "S72.00", "S7200", "Fracture of neck of femur"},
    {"ICD10CA", "R07.4", "R074", "Chest pain, unspecified"},
    {"CCI", "1.VA.53", "1VA53LAPN", "Implantation of hip joint prosthesis"},
    {"CCI", "1.NT.87", "1NT87DA", "Excision of appendix, laparoscopic"},
    {"CCI", "3.IP.10", "3IP10VX", "Echocardiogram"},
    {"SCU", "ICU", "10", "Medical/surgical intensive care"},
    {"SCU", "CCU", "25", "Coronary care"},
    {"SCU", "NICU", "50", "Neonatal intensive care"},
    {"LEGALSTATUS", "V", "1", "Voluntary"},
    {"LEGALSTATUS", "I", "2", "Involuntary"},
    {"YESNO", "Y", "Y", "Yes"},
    {"YESNO", "N", "N", "No"},
};

// Provider types: the value a mapping gives -> the database's code.
struct ProviderTypeRow { const char* cihi; int code; const char* description; };
// cihi is the text a mapping yields and code the integer written to the Code column. "M" gives 1;
// the other texts are the digits of their own code.
const ProviderTypeRow providerTypes[] = {
    {"M", 1, "Most responsible provider"},
    {"2", 2, "Admitting"},
    {"3", 3, "Referring / other"},
    {"4", 4, "Consultant"},
};

struct ProviderRow { int number; const char* name; int service; };
// service is an integer column. The numbers 10, 20 and 30 are the same as the text values the
// SERVICE lookup gives for MED, SUR and OBS.
const ProviderRow providers[] = {
    {4777, "ATTEND, AARON", 10},
    {5120, "CUTTER, CARL", 20},
    {6001, "BIRTH, BELLA", 30},
    {7002, "REFER, RITA", 10},
};

// clang-format on

QVariant text(const char* s)
{
    // A null pointer gives a null QVariant typed as QString rather than an invalid QVariant, so
    // each bound parameter keeps a string type. For example, text(nullptr) for lockDown binds a
    // typed null.
    return s ? QVariant(QString::fromUtf8(s)) : QVariant(QMetaType::fromType<QString>());
}

QVariant integerOrNull(int n)
{
    // Zero is taken as no value: integerOrNull(0) gives a null int QVariant, and
    // integerOrNull(1001) gives 1001. It is used only for the DAD institution number.
    return n ? QVariant(n) : QVariant(QMetaType::fromType<int>());
}

} // namespace

// Rows are written array by array in the order below, each with its own sqlExecute call. An error
// in any row throws out of insert after the earlier rows have already been sent. No row is looked
// up first.
void insert(Connection& c)
{
    // Integer fields are passed as plain ints; only texts and the zero-means-null DAD number go
    // through the helpers.
    for (const Hospital& h : hospitals)
        sqlExecute(
            c, QStringLiteral("insert into HL7_Hospital (HospitalID, HospitalName) values (?, ?)"),
            {h.id, text(h.name)});
    // Twelve columns and twelve placeholders, bound in the struct's field order.
    for (const InstitutionRow& i : institutions)
        sqlExecute(
            c,
            QStringLiteral("insert into HL7_Institution (InstitutionNumber, InstitutionCode, "
                           "InstitutionName, CareType, ICDType, SiteID, HospitalID, "
                           "LockDownDate, MHtoDAD, DADInstitutionNumber, CJRR, SpecialA08) "
                           "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {i.number, text(i.code), text(i.name), text(i.careType), text(i.icdType), i.site,
             i.hospital, text(i.lockDown), text(i.mhToDad), integerOrNull(i.dadInstitution),
             text(i.cjrr), text(i.specialA08)});
    // Event and echo are separate columns, so A14 is stored with event_echo "A08" and SpecialEcho
    // "C".
    for (const EventRow& e : events)
        sqlExecute(c,
                   QStringLiteral("insert into HL7_Event (Event, event_echo, SpecialEcho, "
                                  "Description) values (?, ?, ?, ?)"),
                   {text(e.event), text(e.echo), text(e.special), text(e.description)});
    // Two columns per segment: its id and its description.
    for (const SegmentRow& s : segments)
        sqlExecute(c,
                   QStringLiteral("insert into HL7_Segment (segmentid, Description) values (?, ?)"),
                   {text(s.id), text(s.description)});
    // ProcessOrder is written as given, so the order of the array does not matter.
    for (const MapTableRow& t : mapTables)
        sqlExecute(
            c, QStringLiteral("insert into HL7_MapTable (MapToTable, ProcessOrder) values (?, ?)"),
            {text(t.table), t.order});
    // Sub and tri are written as numbers with zero included; tri 0 is stored as 0, not as null,
    // and means the component is not split.
    for (const MappingRow& m : mappings)
        sqlExecute(
            c,
            QStringLiteral("insert into HL7_FieldMapping (segmentid, Sequence, Sub_Sequence, "
                           "Tri_Sequence, MapToTable, MapToField, LookUpTable, DataFormat, "
                           "IsUpdatable, Description) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {text(m.segment), m.sequence, m.sub, m.tri, text(m.table), text(m.field),
             text(m.lookup), text(m.format), text(m.updatable), text(m.description)});
    // HL7Value and LookUpValue are bound as text, so codes such as "01" keep their leading zero.
    for (const LookUpRow& l : lookups)
        sqlExecute(c,
                   QStringLiteral("insert into HL7_LookUp (LookUpTable, HL7Value, LookUpValue, "
                                  "Description) values (?, ?, ?, ?)"),
                   {text(l.table), text(l.hl7), text(l.value), text(l.description)});
    // CihiValue is text and Code an integer, so "M" and "2" sit in the same column as text.
    for (const ProviderTypeRow& p : providerTypes)
        sqlExecute(c,
                   QStringLiteral("insert into HL7_ProviderType (CihiValue, Code, Description) "
                                  "values (?, ?, ?)"),
                   {text(p.cihi), p.code, text(p.description)});

    // ServiceCode is bound as an integer, unlike the text stored values of the SERVICE lookup.
    for (const ProviderRow& p : providers)
        sqlExecute(c,
                   QStringLiteral("insert into HL7_Provider (ProviderNumber, ProviderName, "
                                  "ServiceCode) values (?, ?, ?)"),
                   {p.number, text(p.name), p.service});

    // Day-surgery discharges print a voucher for the patient.
    sqlExecute(c,
               QStringLiteral("insert into HL7_VoucherRule (Event, CareType, InstitutionNumber, "
                              "PrintVoucher, Description) values (?, ?, ?, ?, ?)"),
               {QStringLiteral("A03"), QStringLiteral("D"), QVariant(QMetaType::fromType<int>()),
                QStringLiteral("Y"), QStringLiteral("Day surgery discharge voucher")});
    // Admissions to acute institutions print a voucher for the chart.
    sqlExecute(c,
               QStringLiteral("insert into HL7_VoucherRule (Event, CareType, InstitutionNumber, "
                              "PrintVoucher, Description) values (?, ?, ?, ?, ?)"),
               {QStringLiteral("A01"), QStringLiteral("A"), QVariant(QMetaType::fromType<int>()),
                QStringLiteral("Y"), QStringLiteral("Acute admission voucher")});
    // Training messages (MSH-11 processing ID "T") go to the second database.
    sqlExecute(c,
               QStringLiteral("insert into HL7_RoutingRule (RuleOrder, SegmentID, FieldNumber, "
                              "ComponentNumber, MatchValue, ChkDatabase, Description) "
                              "values (?, ?, ?, ?, ?, ?, ?)"),
               {1, QStringLiteral("MSH"), 11, 1, QStringLiteral("T"), QStringLiteral("N"),
                QStringLiteral("Training messages go to the second database")});
}

} // namespace ovhl7::DemoSiteData
