#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace ovhl7 {

// The bytes of the ASCII texts bound to an SQLite statement, kept in place
// while it runs: bound as the bytes SQLite stores (no conversion from
// UTF-16 by SQLite, a character at a time, into a buffer of its own), and
// many values to a block instead of an allocation each.
class BoundTexts
{
  public:
    BoundTexts() = default;
    BoundTexts(const BoundTexts&) = delete; // the bound bytes point into it
    BoundTexts& operator=(const BoundTexts&) = delete;

    // The text's bytes, valid while this object lives; nullptr when the
    // text is not ASCII (bind it by other means).
    const char* ascii(const QString& s);

  private:
    char* room(qsizetype n);

    // The values of most statements fit here, without an allocation; long
    // ones (a message's text) go to blocks of their own.
    char first_[512];
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = first_;
    qsizetype left_ = sizeof(first_);
};

} // namespace ovhl7
