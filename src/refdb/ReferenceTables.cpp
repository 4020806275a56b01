#include "refdb/ReferenceTables.h"

#include "refdb/DateTimeFunctions.h"

#include <QRegularExpression>

namespace ovhl7::ReferenceTables {

namespace {

struct Table
{
    const char* name;
    const char* columns; // {ID}: the backend's generated integer key; {ROWID}: one
                         // that may start again once the table is empty
};

// clang-format off
const Table tables[] = {
    {"HL7_SchemaVersion", "Version integer not null"},

    // The rows of the current message (one per stored value) as the parser
    // writes them; ImportID keeps the order of arrival. The table is emptied
    // for every message, so its key need not stay unique for ever: on SQLite
    // a plain rowid, which spares each insert the sequence table.
    {"hl7_tempimport",
     "ImportID {ROWID}, Occurrence smallint not null default 1, segmentid varchar(10) not null, "
     "Sequence smallint not null, Data text, "
     "Sub_Sequence smallint not null default 1, Tri_Sequence smallint not null default 0"},

    // Events the interface accepts: event_echo is the event under which a
    // message is processed, SpecialEcho a one-letter code some handlers read.
    {"HL7_Event",
     "Event varchar(3) primary key, event_echo varchar(3), SpecialEcho varchar(1), "
     "Description varchar(100)"},
    {"HL7_Segment", "segmentid varchar(3) primary key, Description varchar(100)"},

    {"HL7_Hospital", "HospitalID integer primary key, HospitalName varchar(100)"},
    // InstitutionCode is what messages carry in their facility fields.
    // CareType selects the care programme (A acute inpatient, B emergency,
    // D day surgery, N outpatients without abstract, K continuing care,
    // R rehabilitation, M mental health, L CRS, P chart pull lists).
    // LockDownDate: visits before it may no longer be changed. MHtoDAD:
    // mental-health stays are abstracted as acute too, in the institution
    // DADInstitutionNumber. CJRR: joint replacements are reported to the
    // registry. SpecialA08: an A08 without admit date finds its visit by
    // health card number.
    {"HL7_Institution",
     "InstitutionNumber integer primary key, InstitutionCode varchar(12) not null unique, "
     "InstitutionName varchar(100), CareType varchar(1) not null, ICDType varchar(1), "
     "SiteID smallint not null default 0, HospitalID integer not null default 0, "
     "LockDownDate date, MHtoDAD varchar(1) not null default 'N', DADInstitutionNumber integer, "
     "CJRR varchar(1) not null default 'N', SpecialA08 varchar(1) not null default 'N'"},

    // Field mapping: which import row goes into which column. Positions are
    // those of the import rows (so MSH fields one lower than their HL7
    // number). The value a mapping row gives (LookUpValue of the mapping
    // views): with LookUpTable, the HL7_LookUp translation of Data, null
    // when the list lacks it (HL7_GetInvalidData reports it); without, Data
    // itself. DataFormat "D" or "T" first turns an HL7 time stamp into the
    // date or time text. ProcessOrder of HL7_MapTable is the order in which
    // handlers walk the mapped tables.
    {"HL7_MapTable", "MapToTable varchar(50) primary key, ProcessOrder smallint not null"},
    {"HL7_FieldMapping",
     "MappingID {ID}, segmentid varchar(3) not null, Sequence smallint not null, "
     "Sub_Sequence smallint not null default 1, Tri_Sequence smallint not null default 0, "
     "MapToTable varchar(50) not null, MapToField varchar(50) not null, "
     "LookUpTable varchar(50), DataFormat varchar(1), IsUpdatable varchar(1) not null default 'Y', "
     "Description varchar(100)"},
    {"HL7_LookUp",
     "LookUpTable varchar(50) not null, HL7Value varchar(50) not null, "
     "LookUpValue varchar(100), Description varchar(100), primary key (LookUpTable, HL7Value)"},
    {"HL7_ProviderType", "CihiValue varchar(12) primary key, Code smallint not null, "
     "Description varchar(100)"},
    // The site's providers and the service each belongs to.
    {"HL7_Provider", "ProviderNumber integer primary key, ProviderName varchar(100), "
     "ServiceCode smallint"},

    // The database log of received messages and their outcome.
    {"HL7_MessageLog",
     "LogID {ID}, TransTime varchar(22), HL7Event varchar(10), InstitutionNumber varchar(10), "
     "ChartNumber varchar(10), AdmitDate varchar(20), AdmitTime varchar(20), "
     "EncounterNumber varchar(20), HL7Transaction varchar(7000), HL7Notes text, "
     "ProcessFlag varchar(30), PatientID integer, AbstractID integer, ProcessNotes text, "
     "ProcessedTime varchar(19), FinalError integer"},

    // Voucher rules: first match (event, then care type and institution when
    // given) says whether a report is printed. Routing rules: first match of
    // a field of the raw message (HL7 numbering: MSH-11 is field 11) says
    // which database takes it ("Y" first, "N" second).
    {"HL7_VoucherRule",
     "RuleID {ID}, Event varchar(3) not null, CareType varchar(1), InstitutionNumber integer, "
     "PrintVoucher varchar(1) not null, Description varchar(100)"},
    {"HL7_RoutingRule",
     "RuleID {ID}, RuleOrder smallint not null, SegmentID varchar(3) not null, "
     "FieldNumber smallint not null, ComponentNumber smallint not null default 1, "
     "MatchValue varchar(100) not null, ChkDatabase varchar(1) not null, "
     "Description varchar(100)"},

    // Client index: one entry per chart and hospital; daily volumes.
    {"CM_CPI",
     "PatientID {ID}, ChartNumber varchar(10) not null, HospitalID integer not null default 0, "
     "LastName varchar(50), FirstName varchar(50), MiddleName varchar(50), BirthDate date, "
     "Gender varchar(1), HealthCardNumber varchar(20), HealthCardProvince varchar(2), "
     "Address varchar(100), City varchar(50), Province varchar(2), PostalCode varchar(10), "
     "Phone varchar(30), LastHL7Event varchar(3), LastUpdated timestamp, "
     "unique (ChartNumber, HospitalID)"},
    {"CM_CPIVolume",
     "VolumeDate date not null, HospitalID integer not null, Created integer not null default 0, "
     "Updated integer not null default 0, primary key (VolumeDate, HospitalID)"},
    {"CM_MergeHistory",
     "MergeID {ID}, HL7Event varchar(3), HospitalID integer, PriorChartNumber varchar(10), "
     "ChartNumber varchar(10), PriorEncounterNumber varchar(20), EncounterNumber varchar(20), "
     "PriorPatientID integer, PatientID integer, MergedOn timestamp, UndoneOn timestamp"},
    // What a merge moved, so that an unmerge can put it back: the records
    // (table and key) and the prior chart's index entry.
    {"CM_MergedRecord",
     "MergeID integer not null, TableName varchar(30) not null, RecordID integer not null, "
     "primary key (MergeID, TableName, RecordID)"},
    {"CM_MergedCPI",
     "MergeID integer primary key, PatientID integer not null, ChartNumber varchar(10) not null, "
     "HospitalID integer not null, LastName varchar(50), FirstName varchar(50), "
     "MiddleName varchar(50), BirthDate date, Gender varchar(1), HealthCardNumber varchar(20), "
     "HealthCardProvince varchar(2), Address varchar(100), City varchar(50), Province varchar(2), "
     "PostalCode varchar(10), Phone varchar(30), LastHL7Event varchar(3), LastUpdated timestamp"},

    // Abstracts. CareType here is the stored code (1 inpatient; 2 day
    // surgery and 5 emergency, the outpatient codes; others per site).
    // IsCompleted and IsCompleteLevel1: 1 (or null) = not completed. The
    // demographics are those of the visit, as the coder abstracts them.
    {"AB_abstract",
     "AbstractID {ID}, PatientID integer, ChartNumber varchar(10), HospitalID integer, "
     "InstitutionNumber integer, SiteID smallint, CareType smallint, ICDType varchar(1), "
     "EncounterNumber varchar(20), AdmitDate date, AdmitTime time, DischargeDate date, "
     "DischargeTime time, AdmitCategory varchar(10), EntryCode varchar(10), "
     "DischargeDisposition varchar(10), MainPatientService varchar(10), Gender varchar(1), "
     "BirthDate date, PostalCode varchar(10), HealthCardNumber varchar(20), "
     "AdmitWeight smallint, ReadmitCode varchar(2), "
     "IsCompleted smallint, IsCompleteLevel1 smallint, LastHL7Event varchar(4), "
     "LastHL7Update timestamp"},
    {"ab_main",
     "UniversalID {ID}, AbstractID integer, PatientID integer, ChartNumber varchar(10), "
     "HospitalID integer, InstitutionNumber integer, CareType varchar(2), ICDType varchar(2), "
     "AppType smallint not null default 1, AdmitDate date, AdmitTime time, DischargeDate date, "
     "DischargeTime time, EncounterNumber varchar(20), HL7Event varchar(3)"},
    {"AB_History",
     "HistoryID {ID}, AbstractID integer not null, History integer not null, "
     "SavedBy varchar(30), SavedOn timestamp"},
    {"AB_PatientService",
     "AbstractID integer not null, ServiceOccurrence smallint not null, "
     "ServiceNursingArea varchar(20), PatientService varchar(10), ServiceTransferDate date, "
     "ServiceTransferTime time, Room varchar(10), Bed varchar(10), "
     "primary key (AbstractID, ServiceOccurrence)"},
    {"AB_Provider",
     "AbstractID integer not null, ProviderOccurrence smallint not null, "
     "ProviderNumber varchar(20), ProviderType smallint, ProviderService smallint, "
     "primary key (AbstractID, ProviderOccurrence)"},
    {"AB_diagnosis",
     "AbstractID integer not null, "
     "Diagnosisoccurrence smallint not null check (Diagnosisoccurrence between 1 and 25), "
     "DiagnosisCode varchar(10), DiagnosisType varchar(2), DiagnosisICDType varchar(1), "
     "DiagnosisPrefix varchar(2), DiagnosisCluster varchar(2), "
     "primary key (AbstractID, Diagnosisoccurrence)"},
    {"AB_Intervention",
     "AbstractID integer not null, "
     "Intervoccurrence smallint not null check (Intervoccurrence between 1 and 20), "
     "IntervCode varchar(15), IntervICDType varchar(1), IntervDate date, IntervTime time, "
     "IntervProviderNumber varchar(20), IntervStatus varchar(2), IntervLocation varchar(10), "
     "AnaesthesiaTechnique varchar(2), primary key (AbstractID, Intervoccurrence)"},
    {"AB_MIS",
     "AbstractID integer not null, MISOccurrence smallint not null, "
     "MISFunctionalCentre varchar(20), MISServiceRecipient varchar(10), MISValue varchar(50), "
     "primary key (AbstractID, MISOccurrence)"},
    {"AB_SpecialCareUnit",
     "AbstractID integer not null, SCUOccurrence smallint not null, SCUUnit varchar(10), "
     "SCUAdmitDate date, SCUAdmitTime time, SCUDischargeDate date, SCUDischargeTime time, "
     "primary key (AbstractID, SCUOccurrence)"},
    {"AB_Ancillary",
     "AbstractID integer primary key, LabTests varchar(10), DiagnosticImaging varchar(10), "
     "Pharmacy varchar(10), Physiotherapy varchar(10)"},
    {"AB_BasicOption",
     "AbstractID integer primary key, Language varchar(10), Religion varchar(10), "
     "MaritalStatus varchar(10), Ethnicity varchar(10)"},
    {"AB_Blood",
     "AbstractID integer primary key, TransfusionIndicator smallint, RedBloodCells smallint, "
     "Platelets smallint, Plasma smallint, OtherBlood varchar(10)"},
    {"AB_UDAbstracting",
     "AbstractID integer primary key, UDField1 varchar(50), UDField2 varchar(50), "
     "UDField3 varchar(50), UDField4 varchar(50), UDField5 varchar(50)"},
    {"AB_CancerStaging",
     "AbstractID integer primary key, StagingSystem varchar(10), TumourStage varchar(10), "
     "NodeStage varchar(10), MetastasisStage varchar(10), StageGroup varchar(10), "
     "StagingDate date"},
    {"AB_DeathInformation",
     "AbstractID integer primary key, DeathDate date, DeathTime time, "
     "DeathIndicator varchar(1), AutopsyIndicator varchar(2), DeathLocation varchar(10)"},
    {"AB_MentalHealth",
     "AbstractID integer primary key, LegalStatus varchar(10), ReferralSource varchar(10), "
     "MentalHealthStatus varchar(10), PreviousAdmissions smallint"},
    {"AB_ReproductiveCare",
     "AbstractID integer primary key, Gravida smallint, Term smallint, Preterm smallint, "
     "Abortions smallint, LivingChildren smallint"},
    {"AB_Therapeutic",
     "AbstractID integer primary key, Physiotherapy varchar(10), OccupationalTherapy varchar(10), "
     "SpeechTherapy varchar(10), RespiratoryTherapy varchar(10)"},
    {"AB_Notes", "AbstractID integer primary key, Notes text"},
    {"AB_UserDefined",
     "AbstractID integer primary key, UserField1 varchar(50), UserField2 varchar(50), "
     "UserField3 varchar(50), UserField4 varchar(50), UserField5 varchar(50)"},

    // Side tables that the database fills from the field mapping itself
    // (the whole-table editors): one row per abstract, or one per message
    // occurrence where they have an occurrence column.
    {"AB_Manitoba",
     "AbstractID integer primary key, RegionOfResidence varchar(10), "
     "PersonalHealthNumber varchar(20), ReferringFacility varchar(10)"},
    {"AB_MB_ALC",
     "AbstractID integer not null, ALCOccurrence smallint not null, ALCStartDate date, "
     "ALCEndDate date, ALCReason varchar(10), primary key (AbstractID, ALCOccurrence)"},
    {"AB_NACRS",
     "AbstractID integer primary key, TriageLevel varchar(2), TriageDate date, TriageTime time, "
     "ArrivalMode varchar(2), VisitDisposition varchar(2), PresentingComplaint varchar(10)"},
    {"AB_UDFieldsInteger",
     "AbstractID integer primary key, UDInteger1 integer, UDInteger2 integer, UDInteger3 integer"},
    {"AB_UDFieldsLookUp",
     "AbstractID integer primary key, UDLookUp1 varchar(10), UDLookUp2 varchar(10), "
     "UDLookUp3 varchar(10)"},
    {"AB_UDFieldsSmallText",
     "AbstractID integer primary key, UDSmallText1 varchar(20), UDSmallText2 varchar(20), "
     "UDSmallText3 varchar(20)"},
    {"AB_CCM_CancerCareInformation",
     "AbstractID integer primary key, ChartNumber varchar(10), HospitalID integer, "
     "PrimarySite varchar(10), Histology varchar(10), CancerDiagnosisDate date"},
    {"AB_CCM_Radiation",
     "AbstractID integer not null, RadiationOccurrence smallint not null, "
     "RadiationSite varchar(10), RadiationDose integer, RadiationStartDate date, "
     "primary key (AbstractID, RadiationOccurrence)"},
    {"AB_CCM_SystemicDrug",
     "AbstractID integer not null, DrugOccurrence smallint not null, DrugCode varchar(20), "
     "DrugStartDate date, primary key (AbstractID, DrugOccurrence)"},
    {"AB_CJRR",
     "AbstractID integer primary key, JointType varchar(2), JointSide varchar(1), "
     "ReplacementType varchar(2)"},
    {"AB_Consult",
     "AbstractID integer not null, ConsultOccurrence smallint not null, "
     "ConsultService varchar(10), ConsultProvider varchar(20), "
     "primary key (AbstractID, ConsultOccurrence)"},
    {"AB_DischargeDiagnosis",
     "AbstractID integer not null, DischargeDiagnosisOccurrence smallint not null, "
     "DischargeDiagnosisCode varchar(10), primary key (AbstractID, DischargeDiagnosisOccurrence)"},
    {"AB_PresentingComplaints",
     "AbstractID integer not null, ComplaintOccurrence smallint not null, "
     "ComplaintCode varchar(10), primary key (AbstractID, ComplaintOccurrence)"},
    {"AB_Project",
     "AbstractID integer not null, ProjectOccurrence smallint not null, "
     "ProjectNumber varchar(10), ProjectValue varchar(20), "
     "primary key (AbstractID, ProjectOccurrence)"},
    // What the joint-replacement registry is sent of a visit.
    {"CJRR_Abstract",
     "AbstractID integer primary key, ChartNumber varchar(10), InstitutionNumber integer, "
     "CareType varchar(1), AdmitDate varchar(10), AdmitTime varchar(5), HospitalID integer, "
     "HL7Event varchar(3), SubmittedOn timestamp"},

    // Programme records kept by their stored procedures alone.
    {"CC_Admission",
     "RecordID {ID}, PatientID integer, ChartNumber varchar(10), HospitalID integer, "
     "InstitutionNumber integer, EncounterNumber varchar(20), AdmitDate date, AdmitTime time, "
     "DischargeDate date, DischargeTime time, LivingArrangement varchar(10), "
     "LastHL7Event varchar(3), LastHL7Update timestamp"},
    {"RH_Assessment",
     "RecordID {ID}, PatientID integer, ChartNumber varchar(10), HospitalID integer, "
     "InstitutionNumber integer, EncounterNumber varchar(20), AssessmentType smallint not null, "
     "AdmitDate date, AdmitTime time, DischargeDate date, DischargeTime time, "
     "IsCompleted smallint, SaveHistory integer not null default 0, PatientClass varchar(1), "
     "LastHL7Event varchar(3), LastHL7Update timestamp"},
    {"MH_Admission",
     "RecordID {ID}, PatientID integer, ChartNumber varchar(10), HospitalID integer, "
     "InstitutionNumber integer, EncounterNumber varchar(20), AdmitDate date, AdmitTime time, "
     "DischargeDate date, DischargeTime time, LegalStatus varchar(10), "
     "LastHL7Event varchar(3), LastHL7Update timestamp"},
    {"CRS_Admission",
     "RecordID {ID}, PatientID integer, ChartNumber varchar(10), HospitalID integer, "
     "InstitutionNumber integer, EncounterNumber varchar(20), AdmitDate date, AdmitTime time, "
     "DischargeDate date, DischargeTime time, LastHL7Event varchar(3), LastHL7Update timestamp"},
    {"PL_PullList",
     "PullListID {ID}, PatientID integer, ChartNumber varchar(10), HospitalID integer, "
     "InstitutionNumber integer, AppointmentID varchar(20), AppointmentDate date, "
     "AppointmentTime time, Location varchar(50), Provider varchar(50), Status varchar(10), "
     "HL7Event varchar(3), CreatedOn timestamp, UpdatedOn timestamp"},
};

const char* const indexes[] = {
    "CREATE INDEX ix_ab_abstract_visit ON AB_abstract (ChartNumber, AdmitDate, InstitutionNumber)",
    "CREATE INDEX ix_ab_main_chart ON ab_main (ChartNumber, HospitalID)",
    "CREATE INDEX ix_ab_history_abstract ON AB_History (AbstractID)",
    "CREATE INDEX ix_fieldmapping_position ON HL7_FieldMapping (segmentid, Sequence)",
    // The mapping procedures meet each import row with its mapping rows by
    // position, segment ids compared upper-cased; without these the engine
    // builds a temporary index on every call.
    "CREATE INDEX ix_fieldmapping_upper ON HL7_FieldMapping "
    "(upper(segmentid), Sequence, Sub_Sequence, Tri_Sequence)",
    "CREATE INDEX ix_maptable_upper ON HL7_MapTable (upper(MapToTable))",
    "CREATE INDEX ix_messagelog_chart ON HL7_MessageLog (ChartNumber)",
    "CREATE INDEX ix_pulllist_chart ON PL_PullList (ChartNumber, HospitalID)",
    "CREATE INDEX ix_cc_stay ON CC_Admission (ChartNumber, InstitutionNumber)",
    "CREATE INDEX ix_rh_stay ON RH_Assessment (ChartNumber, InstitutionNumber)",
    "CREATE INDEX ix_mh_stay ON MH_Admission (ChartNumber, InstitutionNumber)",
    "CREATE INDEX ix_crs_stay ON CRS_Admission (ChartNumber, InstitutionNumber)",
};
// clang-format on

bool isAbstractTable(const char* name)
{
    return QByteArray(name).toUpper().startsWith("AB_");
}

// SQLite stores any value in any column; the abstract's whole-number
// columns refuse what is not one, as a server database does, so that a
// mapped value of the wrong kind fails where it is written.
QString withIntegerChecks(const QString& columns)
{
    static const QRegularExpression column(
        QStringLiteral("(^|, )([A-Za-z_][A-Za-z0-9_]*) (smallint|integer)\\b"));
    QString out = columns;
    out.replace(column, QStringLiteral("\\1\\2 \\3 check (typeof(\\2) in ('integer', 'null'))"));
    return out;
}

} // namespace

QStringList statements(Backend backend)
{
    const QString id = backend == Backend::PostgreSQL
                           ? QStringLiteral("integer generated by default as identity primary key")
                           : QStringLiteral("integer primary key autoincrement");
    const QString rowId =
        backend == Backend::PostgreSQL ? id : QStringLiteral("integer primary key");
    QStringList out;
    for (const Table& t : tables) {
        QString columns = QString::fromLatin1(t.columns);
        if (backend == Backend::SQLite && isAbstractTable(t.name))
            columns = withIntegerChecks(columns);
        columns.replace(QLatin1String("{ID}"), id);
        columns.replace(QLatin1String("{ROWID}"), rowId);
        out << QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(t.name), columns);
    }
    for (const char* ix : indexes)
        out << QString::fromLatin1(ix);
    out << laterIndexes();
    if (backend == Backend::PostgreSQL)
        out << DateTimeFunctions::postgresDdl();
    return out;
}

QStringList laterIndexes()
{
    // Every event of a visit after its admission writes the visit's row by
    // its abstract: without this index each of those writes reads the whole
    // table.
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS ix_ab_main_abstract ON ab_main (AbstractID)")};
}

QList<QByteArray> versionedTables()
{
    return {"hl7_event",       "hl7_segment",      "hl7_hospital",
            "hl7_institution", "hl7_maptable",     "hl7_fieldmapping",
            "hl7_lookup",      "hl7_providertype", "hl7_voucherrule"};
}

QStringList tableNames()
{
    QStringList names;
    for (const Table& t : tables)
        names << QString::fromLatin1(t.name);
    return names;
}

} // namespace ovhl7::ReferenceTables
