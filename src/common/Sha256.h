#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace ovhl7 {

// The SHA-256 digest of the bytes (32 bytes). On processors with the SHA
// instructions it is worked out by a few hundred bytes of code of its own:
// a general library's digest, called once a message, spends several times
// longer finding its way through code and tables no longer in the caches
// than hashing a message of a few kilobytes. Elsewhere Qt's is used.
QByteArray sha256(QByteArrayView bytes);

} // namespace ovhl7
