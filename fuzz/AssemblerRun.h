#pragma once

#include "FuzzCheck.h"
#include "host/MessageAssembler.h"

#include <QList>

namespace ovhl7::fuzz {

// What the assembler made of the bytes fed in some cutting: the messages,
// and every byte accounted for (taken by a step or still pending).
struct AssemblerRun
{
    QList<QByteArray> messages;
    QByteArray accounted;
};

// Feeds `data` in reads of the lengths `cuts` gives (whole when cuts is
// null), then lets the line go quiet.
template <typename CutSource>
AssemblerRun runAssembler(bool framed, const QByteArray& data, CutSource* cuts, qsizetype cap)
{
    MessageAssembler a(framed, cap);
    AssemblerRun run;
    auto drain = [&](bool quiet) {
        for (int guard = 0;; ++guard) {
            FUZZ_CHECK(guard <= data.size() + 2); // every step but the last takes bytes
            const FrameResult s = a.next(quiet);
            if (s.kind == FrameResult::Kind::Incomplete) {
                FUZZ_CHECK(s.consumed == 0);
                break;
            }
            FUZZ_CHECK(s.consumed > 0);
            FUZZ_CHECK(s.taken.size() == s.consumed);
            run.accounted += s.taken.toByteArray();
            if (s.kind == FrameResult::Kind::Complete) {
                FUZZ_CHECK(s.message.size() <= cap);
                run.messages.append(s.message.toByteArray());
            }
        }
    };
    if (!cuts) {
        a.append(data);
        drain(false);
    } else {
        for (qsizetype at = 0; at < data.size();) {
            const qsizetype n = qMin(cuts->next(), data.size() - at);
            a.append(QByteArrayView(data).sliced(at, n));
            at += n;
            drain(false);
        }
    }
    drain(true);
    run.accounted += a.pending().toByteArray();
    return run;
}

} // namespace ovhl7::fuzz
