#pragma once
// A vector that has room for N elements from its making on, a copy's too (at least its
// original's capacity): for lists a component fills in play, whose copies are made by the copy
// constructor (the instantiation of a template, a pooled copy) and which should fill the buffer
// they were made with instead of growing on first use.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace pw {

template <class T, std::size_t N>
struct RoomyVector : std::vector<T> {
    static constexpr std::size_t kReserved = N;
    RoomyVector() { this->reserve(N); }
    RoomyVector(const RoomyVector& o) : std::vector<T>() {
        this->reserve(std::max(o.capacity(), N));
        this->assign(o.begin(), o.end());
    }
    RoomyVector(RoomyVector&&) noexcept = default;
    RoomyVector& operator=(const RoomyVector&) = default;
    RoomyVector& operator=(RoomyVector&&) noexcept = default;
};

}  // namespace pw
