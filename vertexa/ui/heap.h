// Heap copies of texts on the virtual PC's heap, so that a test can make the
// toolkit's label and title copies fail. Knows nothing of widgets.
#pragma once

#include <cstring>

#include "platform/dos/runtime.h"

namespace vertexa {

// A copy of a zero-terminated text; nullptr when the heap is exhausted.
inline char* HeapCopyText(platform::Runtime& rt, const char* text) {
    size_t n = std::strlen(text) + 1;
    auto* p = static_cast<char*>(rt.malloc(n));
    if (p) std::memcpy(p, text, n);
    return p;
}

}  // namespace vertexa
