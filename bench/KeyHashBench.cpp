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

size_t qtHash(const QByteArray& name, size_t seed)
{
    return qHash(name, seed);
}

size_t paddedHash(const QByteArray& name, size_t seed)
{
    return hashKey(name, seed);
}

void BM_KeyHash(benchmark::State& state, size_t (*hash)(const QByteArray&, size_t))
{
    const size_t seed = QHashSeed::globalSeed();
    size_t sum = 0;
    for (auto _ : state)
        for (const QByteArray& n : Names)
            sum += hash(n, seed);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * qsizetype(std::size(Names)));
}
BENCHMARK_CAPTURE(BM_KeyHash, QtSeeded, qtHash);
BENCHMARK_CAPTURE(BM_KeyHash, Padded, paddedHash);

} // namespace
