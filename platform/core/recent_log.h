// A bounded record of the most recent entries a unit reports (tones played,
// bytes sent). Units that log for tests and hosts keep only the newest
// Capacity entries, so a run of many hours holds a fixed amount of memory.
// Index 0 is the oldest entry still kept.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

template <class T, size_t Capacity>
class RecentLog {
  public:
    static constexpr size_t kCapacity = Capacity;

    void push_back(const T& v) {
        items_[(first_ + size_) % Capacity] = v;
        if (size_ == Capacity) {
            first_ = (first_ + 1) % Capacity;
        } else {
            ++size_;
        }
        ++total_;
    }
    void pop_back() {
        assert(size_ > 0);
        --size_;
        --total_;
    }
    void clear() { first_ = size_ = 0; }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Entries ever logged, including those the ring has let go.
    uint64_t total() const { return total_; }

    const T& operator[](size_t i) const { return items_[(first_ + i) % Capacity]; }
    // The kept entries, oldest first.
    std::vector<T> Items() const {
        std::vector<T> out;
        out.reserve(size_);
        for (size_t i = 0; i < size_; ++i) out.push_back((*this)[i]);
        return out;
    }
    T& back() { return items_[(first_ + size_ - 1) % Capacity]; }
    const T& back() const { return items_[(first_ + size_ - 1) % Capacity]; }

  private:
    std::array<T, Capacity> items_{};
    size_t first_ = 0;
    size_t size_ = 0;
    uint64_t total_ = 0;
};

}  // namespace platform
