// Hashing the short names that the per-message tables are keyed by: Qt's
// seeded hash as QHash makes it, against hashKey (the same seeded hash of
// the name padded to 16 bytes, the vector registers' upper halves cleared
// after it). On processors that charge for mixing vector instruction
// encodings the first is many times the second.

#include "db/KeyHash.h"

#include <QByteArray>
#include <QHash>
#include <benchmark/benchmark.h>

using namespace ovhl7;

namespace {

const QByteArray Names[] = {QByteArrayLiteral("hl7_tempimport"), QByteArrayLiteral("cm_cpi"),
                            QByteArrayLiteral("MessageMapping"), QByteArrayLiteral("PID")};

void BM_KeyHashQtSeeded(benchmark::State& state)
{
    const size_t seed = QHashSeed::globalSeed();
    size_t sum = 0;
    for (auto _ : state)
        for (const QByteArray& n : Names)
            sum += qHash(n, seed);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * qsizetype(std::size(Names)));
}
BENCHMARK(BM_KeyHashQtSeeded);

void BM_KeyHashPadded(benchmark::State& state)
{
    const size_t seed = QHashSeed::globalSeed();
    size_t sum = 0;
    for (auto _ : state)
        for (const QByteArray& n : Names)
            sum += hashKey(n, seed);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * qsizetype(std::size(Names)));
}
BENCHMARK(BM_KeyHashPadded);

} // namespace
