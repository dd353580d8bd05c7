// Objects and texts on the virtual PC's heap, so that a test can make any of
// the toolkit's allocations fail. A failed allocation gives nullptr; callers
// report it through the program's fatal-error call. Knows nothing of widgets.
#pragma once

#include <cstring>
#include <new>
#include <utility>

#include "platform/runtime.h"

namespace vertexa {

template <class T, class... Args>
T* HeapNew(platform::Runtime& rt, Args&&... args) {
    void* p = rt.malloc(sizeof(T));
    if (!p) return nullptr;
    return new (p) T(std::forward<Args>(args)...);
}

template <class T>
void HeapDelete(platform::Runtime& rt, T* p) {
    if (!p) return;
    p->~T();
    rt.free(p);
}

// A heap copy of a zero-terminated text; nullptr when the heap is exhausted.
inline char* HeapCopyText(platform::Runtime& rt, const char* text) {
    size_t n = std::strlen(text) + 1;
    auto* p = static_cast<char*>(rt.malloc(n));
    if (p) std::memcpy(p, text, n);
    return p;
}

}  // namespace vertexa
