// The parser alone: from the text of a received message to its import rows
// in memory (line ends, MSH/EVN checks, splitting and numbering), without
// the database. Throughput is counted in bytes of message text.

#include "common/Clock.h"
#include "common/EventLog.h"
#include "common/MessageContext.h"
#include "common/Session.h"
#include "parse/HeaderChecks.h"
#include "parse/ImportRowBuilder.h"
#include "parse/KnownSegments.h"
#include "parse/MessageHeader.h"

#include <QStringList>
#include <benchmark/benchmark.h>

using namespace ovhl7;

namespace {

// Errors are discarded, so the parse cost is measured without any logging.
class NoEventLog final : public EventLog
{
  public:
    void writeError(int, const QString&) override {}
};

// An inpatient admission of about 2 KB and 80 values, lines ended by CR LF
// as many senders write them.
QString admission()
{
    const QStringList lines{
        "MSH|^~\\&|REGADT|GENHOSP|OVHL7|ABSTRACTING|20240301103015||ADT^A01|MSG00012345|P|2.3",
        "EVN|A01|20240301103000",
        "PID|1||C100234^^^GENHOSP~9876543210^^^ON||DOE^JOHN^ALBERT||19570412|M|||"
        "123 MAIN STREET NORTH^APARTMENT 4B^TORONTO^ON^M5V 2T6||(416)555-1234|"
        "(416)555-9876",
        "NK1|1|DOE^MARY ANN|SPOUSE|123 MAIN STREET NORTH^APARTMENT 4B^TORONTO^ON^M5V 2T6|"
        "(416)555-1234",
        "PV1|1|I|4WEST^412^B|E|||12345^WELBY^MARCUS||||||||||||IN||OHIP||||||||||||||||||GENHOSP|"
        "||||20240301101500",
        "AL1|1|DA|PENICILLIN|SV|Hives and shortness of breath after the first dose in 2019",
        "DG1|1|I10|R07.9|Chest pain, unspecified, onset two hours before arrival|20240301|A",
        "DG1|2|I10|I10|Essential (primary) hypertension, treated since 2015 with an ACE "
        "inhibitor, well controlled at home according to the patient's own readings|20240301|W",
        "OBX|1|TX|ASSESS^Nursing assessment||Alert and oriented; skin warm and dry; reports "
        "pressure-like pain 7/10 radiating to the left arm; no nausea, no diaphoresis; lungs "
        "clear on auscultation; peripheral pulses present and equal; capillary refill under "
        "two seconds; oxygen saturation 96% on room air; call bell within reach, bed in low "
        "position, side rails up; fall-risk score 35, skin-integrity score 20.||||||F",
        "IN1|1|OHIP001|ONTHIP|ONTARIO HEALTH INSURANCE PLAN",
        "NTE|||Patient arrived by ambulance with substernal chest pain radiating to the left "
        "arm; aspirin 325 mg given en route by paramedics; first ECG shows no ST elevation.",
        "NTE|||Family at bedside. Interpreter not required. Belongings list signed by spouse "
        "and kept at the nursing station of 4 West.",
        "NTE|||Home medications: ramipril 10 mg daily, atorvastatin 40 mg at bedtime, "
        "acetylsalicylic acid 81 mg daily; last doses taken this morning.",
        "NTE|||Plan: serial troponins every three hours, repeat ECG with any change in pain, "
        "cardiology consult in the morning, keep nil by mouth after midnight for a possible "
        "angiogram; the patient and his spouse agree with the plan and had their questions "
        "answered."};
    // A CR LF also follows the last segment, so the parser sees the ending that many senders
    // write.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// The list covers every segment type in the test message and adds ZCD and ZIB.
const QStringList Known{"MSH", "EVN", "PID", "NK1", "PV1", "PV2", "AL1",
                        "DG1", "OBX", "IN1", "NTE", "ZCD", "ZIB"};

void BM_ParserMessageToRows(benchmark::State& state)
{
    // The clock is fixed, so any check that reads the time gives the same result in every
    // iteration.
    ManualClock clock(QDateTime(QDate(2024, 3, 1), QTime(10, 30)));
    NoEventLog eventLog;
    Session session(QString(), clock, eventLog);
    MessageContext ctx(session);
    const KnownSegments known(Known);
    const QString message = admission();

    // This keeps the row count of the last iteration for the counter.
    qsizetype rowCount = 0;
    for (auto _ : state) {
        // ResultText is cleared each iteration, so after the loop it holds only what the last
        // message produced.
        ctx.ResultText.clear();
        const MessageHeader header = readMessageHeader(message, ctx.delimiters);
        // The rows are built from the text this check returns, not from the raw message.
        const QString text = checkMessageHeader(ctx, header, message, {});
        // A new vector is made each iteration, so allocating the rows is part of the measured
        // time.
        QVector<ImportRow> rows;
        ImportRowBuilder builder(ctx.delimiters, known, rows);
        builder.build(text);
        rowCount = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    // A header check that reported a problem turns the whole case into a skip, decided after
    // timing has ended.
    if (!ctx.ResultText.isEmpty())
        state.SkipWithError(qPrintable(ctx.ResultText));
    // message.size() counts UTF-16 code units, which equal bytes here because the text is plain
    // ASCII.
    state.SetBytesProcessed(state.iterations() * message.size());
    state.counters["bytes"] = static_cast<double>(message.size());
    state.counters["rows"] = static_cast<double>(rowCount);
}
BENCHMARK(BM_ParserMessageToRows);

} // namespace
