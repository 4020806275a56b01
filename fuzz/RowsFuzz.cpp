// The import-row builder: any message gives rows, each with a value that
// occurs in the message, a known segment id and positive numbers.

#include "FuzzCheck.h"
#include "parse/ImportRowBuilder.h"
#include "parse/MessageHeader.h"

#include <QStringList>

using namespace ovhl7;
using namespace ovhl7::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static const KnownSegments known(
        QStringList{"MSH", "EVN", "PID", "PV1", "NK1", "OBX", "AL1", "DG1", "IN1", "ZCD", "SFT"});
    const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const MessageHeader h = readMessageHeader(data, {});
    if (h.delimiters.field.isEmpty())
        return 0; // nothing splits without a field separator
    const QString text = normaliseLineEnds(MessageCodec(h.charset).decode(data));
    QVector<ImportRow> rows;
    ImportRowBuilder builder(h.delimiters, known, rows);
    builder.build(text);
    for (const ImportRow& r : rows) {
        FUZZ_CHECK(!r.Data.isEmpty());
        FUZZ_CHECK(text.contains(r.Data));
        FUZZ_CHECK(known.contains(r.segmentid));
        FUZZ_CHECK(r.Occurrence >= 1);
        FUZZ_CHECK(r.Sequence >= 0);
        FUZZ_CHECK(r.Sub_Sequence >= 1);
        FUZZ_CHECK(r.Tri_Sequence >= 0);
    }
    return 0;
}
