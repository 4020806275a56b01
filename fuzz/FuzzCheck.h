#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdio>
#include <cstdlib>

// A property that does not hold is a finding like a crash: report and abort
// so that libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);      \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace ovhl7::fuzz {

// The input as the bytes of the test and, from its first byte, a way of
// cutting them into reads.
struct Input
{
    QByteArray data;
    unsigned cutSeed = 0;
};

inline Input split(const uint8_t* bytes, size_t size)
{
    Input in;
    if (size == 0)
        return in;
    in.cutSeed = bytes[0];
    in.data = QByteArray(reinterpret_cast<const char*>(bytes + 1), qsizetype(size - 1));
    return in;
}

// Lengths of successive reads, 1 to 16 bytes, drawn from the seed.
class Cuts
{
  public:
    explicit Cuts(unsigned seed) : state_(seed * 2654435761u + 1) {}
    qsizetype next()
    {
        state_ = state_ * 1103515245u + 12345u;
        return qsizetype((state_ >> 16) % 16) + 1;
    }

  private:
    unsigned state_;
};

} // namespace ovhl7::fuzz
