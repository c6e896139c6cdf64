/// \file
/// HandleTable: a table of owned resources addressed by 1-based integer handles.
#pragma once

#include <climits>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace vemtrax {

/// \addtogroup core
/// @{

/// A table of owned resources addressed by 1-based integer handles, as the engine keeps its
/// images, sounds, objects and blocks. Handle 0 names nothing. Removing frees the slot for reuse
/// (lowest free slot first); the count of slots ever used never decreases until the whole table
/// is destroyed. Every call accepts any handle: one that names nothing is ignored or answers
/// null.
template <typename T>
class HandleTable {
  public:
    /// One live element as seen by iteration.
    struct Entry {
        int handle;  ///< 1-based
        T& element;  ///< the element in the slot
    };

    /// Walks the live elements in handle order, skipping empty slots.
    class Iterator {
      public:
        /// Starts at slot index (0-based) and moves on to the first live one.
        Iterator(const HandleTable* table, int index) : table_(table), index_(index) { Skip(); }
        /// The current element with its handle.
        Entry operator*() const { return Entry{index_ + 1, *table_->slots_[Index()]}; }
        /// Moves on to the next live element.
        Iterator& operator++() {
            ++index_;
            Skip();
            return *this;
        }
        /// Any two iterators past the last slot are equal, so a loop ends even if the table was
        /// emptied under it.
        bool operator==(const Iterator& other) const {
            return AtEnd() == other.AtEnd() && (AtEnd() || index_ == other.index_);
        }
        /// The negation of ==.
        bool operator!=(const Iterator& other) const { return !(*this == other); }

      private:
        bool AtEnd() const { return index_ >= table_->Count(); }
        std::size_t Index() const { return static_cast<std::size_t>(index_); }
        void Skip() {
            while (index_ < table_->Count() && table_->slots_[Index()] == nullptr) ++index_;
        }
        const HandleTable* table_;
        int index_;
    };

    /// An empty table; the first handle given out is 1.
    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;
    /// Takes the other table's elements; the other is left empty.
    HandleTable(HandleTable&&) noexcept = default;
    /// Deletes this table's elements, then takes the other's.
    HandleTable& operator=(HandleTable&& other) noexcept {
        if (this != &other) {
            DestroyAll();
            slots_ = std::move(other.slots_);
        }
        return *this;
    }
    /// Deletes every element (DestroyAll).
    ~HandleTable() { DestroyAll(); }

    /// Stores the element in the lowest free slot and returns its handle; a null element, or a
    /// table that has run out of handles, gives 0 and stores nothing.
    int Add(std::unique_ptr<T> element) {
        if (element == nullptr) return 0;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i] == nullptr) {
                slots_[i] = std::move(element);
                return static_cast<int>(i) + 1;
            }
        }
        if (slots_.size() >= static_cast<std::size_t>(INT_MAX)) return 0;
        slots_.push_back(std::move(element));
        return Count();
    }

    /// Takes ownership of a raw pointer; same results as the unique_ptr form.
    int Add(T* element) { return Add(std::unique_ptr<T>(element)); }

    /// Valid when 1 <= handle <= count and the slot still holds an element.
    bool IsValid(int handle) const {
        return handle >= 1 && handle <= Count() && slots_[Slot(handle)] != nullptr;
    }

    /// The element of a valid handle; nullptr for any other handle.
    T* Get(int handle) const { return IsValid(handle) ? slots_[Slot(handle)].get() : nullptr; }

    /// Deletes the element and frees its slot; an invalid handle is ignored.
    void Remove(int handle) {
        if (!IsValid(handle)) return;
        // Detach first, so that the element's destructor sees its slot already free.
        std::unique_ptr<T> doomed = std::move(slots_[Slot(handle)]);
        doomed.reset();
    }

    /// Takes the element out of the table without deleting it (nullptr for an invalid handle);
    /// its slot is free again.
    std::unique_ptr<T> Release(int handle) {
        if (!IsValid(handle)) return nullptr;
        return std::move(slots_[Slot(handle)]);
    }

    /// Number of slots ever used: the highest handle handed out.
    int Count() const { return static_cast<int>(slots_.size()); }

    /// Number of slots that hold an element now.
    int LiveCount() const {
        int n = 0;
        for (const auto& slot : slots_) n += slot != nullptr ? 1 : 0;
        return n;
    }

    /// Deletes every element in slot order and empties the table; handles start again at 1.
    void DestroyAll() {
        // Elements are deleted after the table is emptied, so a destructor that reaches back into
        // the table finds it empty rather than half torn down.
        std::vector<std::unique_ptr<T>> doomed = std::move(slots_);
        slots_.clear();
        for (auto& slot : doomed) slot.reset();
    }

    /// Iterates the live elements in handle order as Entry {handle, element}.
    Iterator begin() const { return Iterator(this, 0); }
    /// The end of the iteration: past the last slot.
    Iterator end() const { return Iterator(this, Count()); }

    /// Calls fn(handle, element) for every live element in handle order. The callback may remove
    /// elements (including the current one) or add new ones; added ones are visited too.
    template <typename Fn>
    void ForEach(Fn&& fn) {
        for (int i = 0; i < Count(); ++i) {
            T* element = slots_[static_cast<std::size_t>(i)].get();
            if (element != nullptr) fn(i + 1, *element);
        }
    }

  private:
    static std::size_t Slot(int handle) { return static_cast<std::size_t>(handle - 1); }

    std::vector<std::unique_ptr<T>> slots_;
};

/// @}

}  // namespace vemtrax
