#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <cstddef>

namespace ovhl7 {

// Qt's seeded hash of a text (the hash of every QHash keyed by QString or
// QByteArray) runs 256-bit vector instructions and returns without clearing
// their upper halves; a key shorter than 16 bytes also mixes them with the
// older instruction encoding inside. On processors that charge for that
// mix (this project's virtual machines: over a hundred nanoseconds each
// time), every hash then costs about ten times what it should, and the per-
// message tables are asked hundreds of times a message. These hash a key as
// Qt does, with the same seed, after padding a short key to 16 bytes, and
// clear the upper halves afterwards.
size_t hashKeyBytes(const void* data, size_t size, size_t seed);

inline size_t hashKey(QByteArrayView key, size_t seed)
{
    return hashKeyBytes(key.data(), size_t(key.size()), seed);
}

inline size_t hashKey(QStringView key, size_t seed)
{
    return hashKeyBytes(key.data(), size_t(key.size()) * sizeof(QChar), seed);
}

// A text key of a QHash hashed as above.
template <typename Text> struct HashKey
{
    Text text;
    bool operator==(const HashKey& other) const { return text == other.text; }
};

template <typename Text> size_t qHash(const HashKey<Text>& key, size_t seed = 0)
{
    return hashKey(key.text, seed);
}

} // namespace ovhl7
