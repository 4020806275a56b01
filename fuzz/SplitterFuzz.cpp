// The unframed splitter: the bytes taken split the input exactly, every
// message begins with a line "MSH" and holds no other, and the messages do
// not depend on how the input is cut into reads.

#include "AssemblerRun.h"

using namespace ovhl7;
using namespace ovhl7::fuzz;

namespace {

bool headerLineInside(const QByteArray& m)
{
    for (qsizetype i = m.indexOf("MSH", 1); i >= 0; i = m.indexOf("MSH", i + 1)) {
        if (m[i - 1] == '\r' || m[i - 1] == '\n')
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const Input in = split(bytes, size);
    const qsizetype cap = 64 + in.cutSeed * 4;
    const AssemblerRun whole = runAssembler<Cuts>(false, in.data, nullptr, cap);
    Cuts cuts(in.cutSeed);
    const AssemblerRun pieces = runAssembler(false, in.data, &cuts, cap);
    FUZZ_CHECK(whole.accounted == in.data);
    FUZZ_CHECK(pieces.accounted == in.data);
    if (whole.messages != pieces.messages) {
        for (const auto* run : {&whole, &pieces}) {
            std::fprintf(stderr, "--- %lld messages\n", (long long)run->messages.size());
            for (const QByteArray& m : run->messages)
                std::fprintf(stderr, "[%s]\n", m.toPercentEncoding().constData());
        }
    }
    FUZZ_CHECK(whole.messages == pieces.messages);
    for (const QByteArray& m : whole.messages) {
        FUZZ_CHECK(m.startsWith("MSH"));
        FUZZ_CHECK(!headerLineInside(m));
    }
    return 0;
}
