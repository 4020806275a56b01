// The header reader: any bytes give a header; a recognised one has the 4th
// byte of its line as field separator; the fields the acknowledgement
// echoes come back as the received bytes.

#include "FuzzCheck.h"
#include "parse/MessageHeader.h"

using namespace ovhl7;
using namespace ovhl7::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const MessageHeader h = readMessageHeader(data, {});
    FUZZ_CHECK(data.contains(h.line));
    FUZZ_CHECK(!h.line.contains('\r'));
    if (h.recognised && uchar(h.line[3]) < 0x80) {
        FUZZ_CHECK(h.delimiters.field == QString(QLatin1Char(h.line[3])));
        // MSH-10 as received: the line split at its separator.
        const QList<QByteArray> fields = h.line.split(h.line[3]);
        if (!h.splitError && fields.size() > 9) {
            const CMSH echoed = echoedHeaderFields(h);
            FUZZ_CHECK(MessageCodec(h.charset).encode(echoed.MessageControlID) == fields[9]);
        }
    }
    // The text reader finds the same header in the decoded message.
    const MessageHeader text =
        readMessageHeader(QStringView(MessageCodec(h.charset).decode(data)), {});
    FUZZ_CHECK(text.recognised == h.recognised);
    return 0;
}
