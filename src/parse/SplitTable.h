#pragma once

#include <QStringView>
#include <cstddef>
#include <type_traits>

namespace ovhl7 {

// A split table: after a split, slot k (1-based) holds token k; slot 0 is
// never used. Slots beyond the count read as empty, exactly as if the table
// had been cleared before the split, without touching every slot each time.
// The slots are views into the text that was split; that text must outlive
// them.
class SplitTable
{
  public:
    SplitTable(const SplitTable&) = delete;
    SplitTable& operator=(const SplitTable&) = delete;

    int capacity() const { return capacity_; }
    int count() const { return count_; }
    QStringView operator[](int slot) const
    {
        return slot >= 1 && slot <= count_ ? slots_[slot] : QStringView();
    }
    void clear() { count_ = 0; }

    // Appends the next token; false when the table is full.
    bool push(QStringView token)
    {
        if (count_ >= capacity_)
            return false;
        slots_[++count_] = token;
        return true;
    }

  protected:
    SplitTable(QStringView* storage, int capacity) : slots_(storage), capacity_(capacity) {}

  private:
    QStringView* slots_;
    int capacity_;
    int count_ = 0;
};

// Left uninitialised: a slot is read only after a split has written it, and
// clearing thousands of slots for every table would cost more than the
// splits themselves. Bytes provide storage in which the views begin to exist
// as they are written.
template <int Slots> struct SplitTableStorage
{
    static_assert(std::is_trivially_copyable_v<QStringView> &&
                  std::is_trivially_destructible_v<QStringView>);
    alignas(QStringView) std::byte storage[(Slots + 1) * sizeof(QStringView)];
};

// The storage base comes first so that it exists before SplitTable points
// into it.
template <int Slots>
class FixedSplitTable final : private SplitTableStorage<Slots>, public SplitTable
{
  public:
    FixedSplitTable() : SplitTable(reinterpret_cast<QStringView*>(this->storage), Slots) {}
};

// The fields of one line (slot 1 the segment id, slot n field n - 1).
using FieldTable = FixedSplitTable<500>;
// The repetitions, components or sub-components of one value.
using PartTable = FixedSplitTable<100>;

} // namespace ovhl7
