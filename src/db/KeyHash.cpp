#include "db/KeyHash.h"

#include <QHashFunctions>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace ovhl7 {

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx"))) void clearUpperHalves()
{
    _mm256_zeroupper();
}

// Only where the processor has the 256-bit registers at all.
void afterVectorCode()
{
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        clearUpperHalves();
}
#else
void afterVectorCode() {}
#endif

} // namespace

size_t hashKeyBytes(const void* data, size_t size, size_t seed)
{
    constexpr size_t Padded = 16;
    size_t hash;
    if (size >= Padded) {
        hash = qHashBits(data, size, seed);
    } else {
        // The bytes, zeros after them, and their count in the last byte: two
        // keys that differ stay apart.
        unsigned char padded[Padded] = {};
        if (size)
            std::memcpy(padded, data, size);
        padded[Padded - 1] = static_cast<unsigned char>(size);
        hash = qHashBits(padded, Padded, seed);
    }
    afterVectorCode();
    return hash;
}

} // namespace ovhl7
