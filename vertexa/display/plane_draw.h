// Direct drawing into the four bit planes of 16-colour video memory: single
// pixels, the five-pixel spark, clipped lines, point lists and four-plane
// bitmaps. Each routine programs the sequencer and graphics controller itself
// and reads and writes video memory through the adapter's latches, into the
// page and against the clip rectangle that the display context's drawing state
// names. Knows nothing of the graphics library, the scene or the widgets.
#pragma once

#include <cstdint>

namespace vertexa {

class DisplayContext;

// Window-relative (clip rectangle origin); drawn only inside the clip rectangle.
void PutPixel(DisplayContext& ctx, int16_t x, int16_t y, int16_t colour);
// Relative to the inner clip rectangle; all five pixels or none.
void DrawPlus(DisplayContext& ctx, int16_t x, int16_t y, int16_t armColour, int16_t centreColour);
// Window-relative, clipped, both ends drawn. Leaves the function, set/reset and
// bit mask registers as it set them.
void DrawLine(DisplayContext& ctx, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour,
              int16_t xorMode);
// One pixel per record; each record, stride bytes apart, begins with x and y as
// 16-bit absolute screen coordinates. Points outside the clip rectangle (such
// as those the projection marks invisible with bit 15 of x) are skipped.
void DrawPointList(DisplayContext& ctx, const void* points, int16_t count, int16_t stride,
                   int16_t colour);

// A four-plane bitmap in memory, little-endian: bytes per row b, rows r, then
// planes 0 to 3, each r rows of b bytes, bit 7 the leftmost pixel.
namespace planar {
inline constexpr int kHeaderSize = 4;
inline uint16_t BytesPerRow(const uint8_t* image) {
    return static_cast<uint16_t>(image[0] | (image[1] << 8));
}
inline uint16_t Rows(const uint8_t* image) {
    return static_cast<uint16_t>(image[2] | (image[3] << 8));
}
inline int PlaneSize(const uint8_t* image) {
    return BytesPerRow(image) * Rows(image);
}
inline int ImageSize(const uint8_t* image) {
    return kHeaderSize + 4 * PlaneSize(image);
}
}  // namespace planar

// The whole image at window-relative (x, y), unclipped: callers keep it on screen.
void PutImage(DisplayContext& ctx, const uint8_t* image, int16_t x, int16_t y, int16_t xorMode);
// In the image data, every pixel of colour from becomes colour to; draws nothing.
void RecolourImage(DisplayContext& ctx, uint8_t* image, int16_t from, int16_t to);

}  // namespace vertexa
