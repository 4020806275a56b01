// The acknowledgement: whatever header it answers, it is an MSH segment and
// an MSA segment with code "AA"; when the received separators are usable it
// carries the received control id byte for byte in MSH-10 and MSA-2.

#include "FuzzCheck.h"
#include "host/CAcknowledge.h"
#include "parse/MessageHeader.h"

using namespace ovhl7;
using namespace ovhl7::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    const MessageHeader h = readMessageHeader(data, {});
    const QByteArray ack = acceptAcknowledgement(h, QStringLiteral("20260101120000"), false);
    FUZZ_CHECK(ack.startsWith("MSH"));
    FUZZ_CHECK(ack.endsWith('\r'));
    const char fs = ack[3];
    FUZZ_CHECK(fs != '\r' && fs != '\n' && fs != '\x0b' && fs != '\x1c');
    const qsizetype msa = ack.indexOf(QByteArray("\rMSA") + fs + "AA" + fs);
    FUZZ_CHECK(msa > 0);
    if (!h.recognised || uchar(h.line[3]) >= 0x80 || h.splitError)
        return 0;
    const Delimiters used = acknowledgementDelimiters(h.delimiters, h.charset);
    if (used.field != h.delimiters.field)
        return 0;
    const QList<QByteArray> received = h.line.split(h.line[3]);
    if (received.size() <= 9)
        return 0;
    const QByteArray id = received[9];
    // The received line has no CR, and its fields no separator.
    const QList<QByteArray> mshFields = ack.left(msa).split(fs);
    const QList<QByteArray> msaFields = ack.mid(msa + 1).chopped(1).split(fs);
    FUZZ_CHECK(mshFields.size() == 17);
    FUZZ_CHECK(msaFields.size() == 6);
    FUZZ_CHECK(mshFields[9] == id);
    FUZZ_CHECK(msaFields[2] == id);
    return 0;
}
