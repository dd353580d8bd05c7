// The picture a host shows: the vga's scan-out with the mouse driver's pointer
// drawn over it while the program shows the pointer. Used by the window host to
// present and by the headless host for snapshots; it knows nothing of files or
// windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
class Machine;
}

namespace platform::host {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;  // 0x00RRGGBB, row by row

    uint32_t At(int x, int y) const {
        return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    bool operator==(const Picture&) const = default;
};

// Fills *out with the displayed picture, reusing its storage.
void CapturePicture(Machine& m, Picture* out);

}  // namespace platform::host
