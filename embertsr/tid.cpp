// The state record's place in the machine's memory, and the bounded copies the
// fixed name buffers are filled with.
#include "embertsr/tid.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/pc.h"

namespace embertsr {

TsrState& StateAt(platform::Pc& m, uint16_t dataSeg) {
    return *std::launder(
        reinterpret_cast<TsrState*>(m.memory.Data() + platform::Linear(dataSeg, 0)));
}

TsrState& StateOf(platform::Pc& m, uint16_t cs) {
    return StateAt(m, m.memory.Read16(cs, idb::kDataSegment));
}

TsrState& CreateState(platform::Pc& m, uint16_t dataSeg) {
    void* at = m.memory.Data() + platform::Linear(dataSeg, 0);
    std::memset(at, 0, sizeof(TsrState));
    return *::new (at) TsrState{};
}

bool EnvProgramPath(platform::Pc& m, uint16_t env, char* out, size_t max) {
    out[0] = '\0';
    if (env == 0) return false;
    const uint32_t size = uint32_t{m.memory.Read16(static_cast<uint16_t>(env - 1), 3)} * 16u;
    auto at = [&](uint32_t i) { return m.memory.Read8(env, static_cast<uint16_t>(i)); };
    // The strings end at an empty one: a NUL right after a NUL, or at the start.
    uint32_t end = 0;
    if (at(0) == 0) {
        end = at(1) == 0 ? 1 : 0;
    } else {
        end = 1;
        while (end < size && !(at(end) == 0 && at(end - 1) == 0)) ++end;
    }
    uint32_t off = end + 1 + 2;  // the NUL and the string count
    size_t n = 0;
    while (n < max && off < size) {
        const uint8_t c = at(off++);
        if (c == 0) break;
        out[n++] = static_cast<char>(c);
    }
    out[n] = '\0';
    return n > 0;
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
