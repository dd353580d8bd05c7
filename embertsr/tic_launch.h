// The launch's pieces, shared by its three files: the swap area and the
// region at the top of the foreground's memory (tic_swap.cpp), the video state
// and the palette (tic_video.cpp), and the launch that puts them together
// around the saver's execution (tic_launch.cpp). Only those files include it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "embertsr/tic.h"

namespace embertsr {

inline constexpr uint32_t kEmsPageBytes = 16384;
// The BIOS data area's pointer to the video save pointer table.
inline constexpr uint16_t kVideoSavePointer = 0x00A8;
// The sequencer's index port (data at 3C5h) and its character map select.
inline constexpr uint16_t kSeqIndex = 0x3C4;
inline constexpr uint8_t kSeqCharMap = 0x03;
// The EGA's palette at power-on: 16 registers and the overscan.
inline constexpr uint8_t kDefaultPalette[18] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                0x3C, 0x3D, 0x3E, 0x3F, 0x00, 0x0F};

// The resident data segment, and the offset of the state's I/O buffer in it.
uint16_t DataSeg(platform::Pc& m, const TsrState& st);
inline uint16_t IoOff() {
    return static_cast<uint16_t>(offsetof(TsrState, io));
}

// The store reserved at installation, with a position in it.
struct SwapArea {
    platform::Pc& m;
    TsrState& st;
    uint32_t pos = 0;
    bool Seek(uint32_t to);
    // Moves count bytes between seg:off and the area; false when fewer moved.
    bool Move(uint16_t seg, uint16_t count, bool write, uint16_t off = 0);
    // Moves a stretch of paragraphs in pieces.
    bool MoveParagraphs(uint16_t seg, uint32_t paragraphs, bool write);
};

struct Region {
    uint16_t start = 0;  // the memory control block above the activator
    uint16_t first = 0;  // the region's first paragraph (its control block)
    uint16_t size = 0;
    uint8_t header[5] = {};
};

bool MousePresent(platform::Pc& m);
// The mouse driver's state into (save) or out of the state's buffer.
void MouseState(platform::Pc& m, TsrState& st, bool save);
// Writes the region (and the mouse state) to the swap area and gives its
// memory to the activator: its size in paragraphs, 0 when nothing was done.
uint16_t get_app_mem(platform::Pc& m, TsrState& st, Region& rg, SwapArea& area);
// The region back; false when it could not be read back.
bool ret_app_mem(platform::Pc& m, TsrState& st, const Region& rg, SwapArea& area);

uint8_t ReadIndexed(platform::Pc& m, uint16_t index, uint8_t reg);
void WriteIndexed(platform::Pc& m, uint16_t index, uint8_t reg, uint8_t v);
// The character map select picks two different maps: a 512-character font.
bool TwoCharacterMaps(platform::Pc& m);
// A mode set that keeps display memory, with the data area's flag of it cleared.
void SetModeKeepingMemory(platform::Pc& m, uint8_t mode);

// A screen kept whole in the swap area: what it was and where it went.
struct VideoSave {
    bool saved = false;
    bool text = false;  // standard text: planes 0-2 reached without odd/even
    uint8_t mode = 0;
    uint8_t planes = 0;
    uint8_t index[4] = {};  // sequencer, graphics, attribute, CRT controller
    uint16_t crtc = 0x3D4;
    uint16_t stateSeg = 0;   // the state block, in the region behind its control block
    uint16_t bounceSeg = 0;  // half a plane on its way to or from the swap area
    uint32_t at = 0;         // where the planes start in the swap area
};

// The screen's state and display memory into the swap area behind the region
// and the mouse state. 0 when saved or not needed, -1 when it could not be
// written; then the foreground's screen is as it was.
int save_gs(platform::Pc& m, TsrState& st, const Region& rg, SwapArea& area, VideoSave& vs);
// The foreground's display memory and state back from the swap area; false
// when they could not be read.
bool restore_gs(platform::Pc& m, TsrState& st, SwapArea& area, const VideoSave& vs);

void ReadPalette(platform::Pc& m, TsrState& st);
void SetPalette(platform::Pc& m, TsrState& st, const uint8_t* pal);

}  // namespace embertsr
