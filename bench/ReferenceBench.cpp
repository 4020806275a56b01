// The reference database's share of one message on SQLite: the import rows
// written, then the procedures the parser and the import driver call for
// every message (keys, log, mapped tables, invalid data, final task,
// outcome), each through Command.
//
//   ovhl7_bench --benchmark_filter=Reference

#include "common/DatabaseSetup.h"
#include "common/Delimiters.h"
#include "common/ImportTable.h"
#include "db/Command.h"
#include "db/Connection.h"
#include "db/OvError.h"
#include "db/Recordset.h"
#include "db/vdb.h"
#include "parse/ImportRowBuilder.h"
#include "parse/KnownSegments.h"
#include "refdb/ReferenceSchema.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ovhl7;

namespace {

// Short aliases keep the long parameter chains below readable.
constexpr auto In = ParamDirection::Input;
constexpr auto Out = ParamDirection::Output;
constexpr auto VarChar = ParamType::VarChar;
constexpr auto Integer = ParamType::Integer;

// An admission with the segments a busy sender puts in one: about 100 rows.
QString admission()
{
    // The lines are later joined with CR. Their header declares "|" and "^~\\&", which match the
    // Delimiters the benchmark builds by hand.
    QStringList lines{
        "MSH|^~\\&|ADT|GENHOSP|OVHL7|REC|200603310930||ADT^A01|MSG1|P|2.3",
        "EVN|A01|200603310930",
        "PID|1||C100^^^GEN^MR~HC999^^^ON^JHN||DOE^JOHN^Q||19600101|M|||1 MAIN ST^^TORONTO^ON^M1M1M1"
        "||(416)555-0100|||M|||123456789",
        "NK1|1|DOE^JANE|SPO|1 MAIN ST^^TORONTO^ON^M1M1M1|(416)555-0101",
        "PV1|1|I|W4^401^1^GENHOSP||||1234^WELBY^MARCUS|5678^KILDARE^JAMES||MED||||7|||1234^WELBY^"
        "MARCUS||E555|||||||||||||||||||||||||200603310915",
        "PV2|||CHEST PAIN",
    };
    // Several DG1, PR1 and OBX lines with set ids 1..N give the builder repeated occurrences of
    // the same segment.
    for (int i = 1; i <= 6; ++i)
        lines << QStringLiteral("DG1|%1||I21.%1^Myocardial infarction||200603310915|F").arg(i);
    for (int i = 1; i <= 3; ++i)
        lines << QStringLiteral("PR1|%1||1.IJ.50.GQ-OA^Dilation coronary||200603311000").arg(i);
    for (int i = 1; i <= 4; ++i)
        lines << QStringLiteral("OBX|%1|NM|8867-4^Heart rate^LN||7%1|/min|60-100||||F").arg(i);
    lines << "AL1|1||^PENICILLIN"
          << "IN1|1|OHIP|ON|ONTARIO HEALTH";
    return lines.join(u'\r');
}

void BM_ReferenceMessageCycle(benchmark::State& state)
{
    // QTemporaryDir holds the SQLite home for this run and is removed when the function returns.
    QTemporaryDir home;
    vdb v;
    v.setBackend(Backend::SQLite);
    v.setSchema(referenceSchema());
    v.setHome(home.path());
    v.setDataBase(QStringLiteral("Bench"));
    v.setUserName(DatabaseLogin);
    v.setPasswd(DatabasePassword);
    Connection c;
    // A failed connection skips the benchmark with the driver's text, so no empty run is timed.
    if (!v.Connected(c)) {
        state.SkipWithError(v.lastError().toStdString().c_str());
        return;
    }
    QStringList known;
    // The segment ids come from the reference database itself, so the builder works from the same
    // list the procedures hold rows for.
    Recordset ids = Command(c, QStringLiteral("HL7_GetSegmentID")).open();
    for (; !ids.eof(); ids.MoveNext())
        known << ids.field(QStringLiteral("segmentid")).toString();
    const KnownSegments segments(known);
    const Delimiters d{"|", "^", "~", "\\", "&"};
    const QString message = admission();
    QVector<ImportRow> rows;
    // Rows are built once, before the timed loop, so each iteration times only the database work.
    ImportRowBuilder(d, segments, rows).build(message);

    try {
        for (auto _ : state) {
            // HL7_ClearImport runs before each write, so every iteration writes the same rows and
            // does not add to the last iteration's.
            Command(c, QStringLiteral("HL7_ClearImport")).execute();
            // The empty callback drops per-row failures. Only a thrown OvError ends the run.
            writeImportRows(c, rows, [](const ImportRow&, const OvError&) {});

            Command keys(c, QStringLiteral("HL7_CheckValid"));
            // Outputs are appended in this order, and later steps read them by position: 0
            // ChartNumber, 1 AdmitDate, 2 AdmitTime, 6 Institution, 7 CareType, 10
            // EncounterNumber.
            for (const auto& [name, type, size] :
                 std::initializer_list<std::tuple<const char*, ParamType, int>>{
                     {"ChartNumber", VarChar, 10},
                     {"AdmitDate", VarChar, 10},
                     {"AdmitTime", VarChar, 5},
                     {"DischargeDate", VarChar, 10},
                     {"DischargeTime", VarChar, 5},
                     {"InstitutionNumber", Integer, 4},
                     {"Institution", VarChar, 12},
                     {"CareType", VarChar, 1},
                     {"ICDType", VarChar, 1},
                     {"SiteID", Integer, 4},
                     {"EncounterNumber", VarChar, 20},
                     {"SpecialCase", VarChar, 20},
                     {"HospitalID", Integer, 4}})
                keys.append(name, type, Out, size);
            keys.execute();

            Command log(c, QStringLiteral("HL7_LogMessage"));
            log.append("LogID", VarChar, Out, 20)
                .append("TransTime", VarChar, In, 22, "2006/03/31 09:30:00")
                .append("HL7Event", VarChar, In, 10, "A01")
                .append("InstitutionNumber", VarChar, In, 10, keys.text(6))
                .append("ChartNumber", VarChar, In, 10, keys.text(0))
                .append("AdmitDate", VarChar, In, 20, keys.text(1))
                .append("AdmitTime", VarChar, In, 20, keys.text(2))
                .append("EncounterNumber", VarChar, In, 20, keys.text(10))
                .append("HL7Transaction", VarChar, In, 7000, message);
            log.execute();
            // LogID is output 0 of HL7_LogMessage. It is kept so HL7_LogProcessed marks this same
            // entry at the end.
            const QString logId = log.text(0);

            // DoNotOptimize keeps the opened recordset from being treated as unused.
            benchmark::DoNotOptimize(Command(c, QStringLiteral("HL7_GetMapToTable")).open());
            Command final(c, QStringLiteral("HL7_FinalTask"));
            final.append("AbID", VarChar, In, 10, -1)
                .append("Event", VarChar, In, 4, "A01")
                .append("Error", Integer, In, 4, 0)
                .append("Chart", VarChar, In, 10, keys.text(0))
                .append("CareType", VarChar, In, 2, keys.text(7))
                .append("ReturnMsg", VarChar, Out, 100);
            final.execute();
            benchmark::DoNotOptimize(Command(c, QStringLiteral("HL7_GetInvalidData")).open());

            Command done(c, QStringLiteral("HL7_LogProcessed"));
            done.append("LogID", VarChar, In, 20, logId)
                .append("ProcessFlag", VarChar, In, 30, "Processed")
                .append("PatientID", VarChar, In, 10, -1)
                .append("AbstractID", VarChar, In, 10, -1)
                .append("HL7Notes", VarChar, In, 900, "Processed: A01   on DataBase(Bench)");
            done.execute();
        }
    } catch (const OvError& e) {
        // An OvError in any iteration stops the whole run and reports the driver's description in
        // place of a timing.
        state.SkipWithError(e.description().toStdString().c_str());
        return;
    }
    // One item counts as one message per iteration. The rows counter records how many import rows
    // that message yields.
    state.SetItemsProcessed(state.iterations());
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_ReferenceMessageCycle)->Unit(benchmark::kMillisecond);

} // namespace
