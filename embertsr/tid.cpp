// The state record's place in the machine's memory, and the bounded copies the
// fixed name buffers are filled with.
#include "embertsr/tid.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/machine.h"

namespace embertsr {

TsrState& StateAt(platform::Machine& m, uint16_t dataSeg) {
    return *std::launder(
        reinterpret_cast<TsrState*>(m.memory.Data() + platform::Linear(dataSeg, 0)));
}

TsrState& StateOf(platform::Machine& m, uint16_t cs) {
    return StateAt(m, m.memory.Read16(cs, idb::kDataSegment));
}

TsrState& CreateState(platform::Machine& m, uint16_t dataSeg) {
    void* at = m.memory.Data() + platform::Linear(dataSeg, 0);
    std::memset(at, 0, sizeof(TsrState));
    return *::new (at) TsrState{};
}

void CopyText(char* to, size_t capacity, const char* from) {
    if (capacity == 0) return;
    size_t n = 0;
    for (; n + 1 < capacity && from[n] != '\0'; ++n) to[n] = from[n];
    to[n] = '\0';
}

void FormatPath(char* to, size_t capacity, const char* dir, const char* name) {
    if (capacity == 0) return;
    size_t n = 0;
    for (const char* part : {dir, name}) {
        for (size_t i = 0; part[i] != '\0' && n + 1 < capacity; ++i) to[n++] = part[i];
    }
    to[n] = '\0';
}

}  // namespace embertsr
