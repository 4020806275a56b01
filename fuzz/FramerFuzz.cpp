// The framer: the bytes taken split the input exactly, every message lies
// between a start block and an end block, and the messages do not depend on
// how the input is cut into reads.

#include "AssemblerRun.h"
#include "host/MllpFramer.h"

using namespace ovhl7;
using namespace ovhl7::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const Input in = split(bytes, size);
    // A small cap, so that over-long frames are common.
    const qsizetype cap = 64 + in.cutSeed * 4;
    const AssemblerRun whole = runAssembler<Cuts>(true, in.data, nullptr, cap);
    Cuts cuts(in.cutSeed);
    const AssemblerRun pieces = runAssembler(true, in.data, &cuts, cap);
    FUZZ_CHECK(whole.accounted == in.data);
    FUZZ_CHECK(pieces.accounted == in.data);
    FUZZ_CHECK(whole.messages == pieces.messages);
    for (const QByteArray& m : whole.messages) {
        FUZZ_CHECK(!m.contains(MllpStartBlock));
        FUZZ_CHECK(!m.contains(MllpEndBlock));
        // It was sent framed, as it is.
        FUZZ_CHECK(in.data.contains(mllpFrame(m)));
    }
    return 0;
}
