#include "db/BoundTexts.h"

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ovhl7 {

namespace {

constexpr qsizetype BlockSize = 4096;

// Copies the ASCII text `from` (n characters) to `to`; false at the first
// character that is not ASCII.
bool copyAscii(const ushort* from, qsizetype n, char* to)
{
    qsizetype i = 0;
#ifdef __SSE2__
    // Eight characters at a time: any bit above the seventh is not ASCII.
    const __m128i high = _mm_set1_epi16(short(0xff80));
    for (; i + 8 <= n; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(chars, high), _mm_setzero_si128())) !=
            0xffff)
            return false;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(chars, chars));
    }
#endif
    for (; i < n; ++i) {
        if (from[i] >= 0x80)
            return false;
        to[i] = char(from[i]);
    }
    return true;
}

} // namespace

char* BoundTexts::room(qsizetype n)
{
    if (n > left_) {
        const qsizetype size = std::max(BlockSize, n);
        blocks_.emplace_back(new char[size]); // not zeroed: every byte is written before use
        next_ = blocks_.back().get();
        left_ = size;
    }
    char* p = next_;
    next_ += n;
    left_ -= n;
    return p;
}

const char* BoundTexts::ascii(const QString& s)
{
    if (s.isEmpty())
        return ""; // a null pointer would bind SQL null
    char* to = room(s.size());
    return copyAscii(s.utf16(), s.size(), to) ? to : nullptr;
}

} // namespace ovhl7
