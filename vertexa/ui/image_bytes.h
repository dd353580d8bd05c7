// Small four-plane images built at compile time from pixel art or from a
// function of (x, y), in the planar image byte layout: bytes per row and row
// count (16-bit little-endian), then planes 0 to 3, rows top to bottom, bit 7
// the leftmost pixel. Knows nothing of drawing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vertexa {

template <int Width, int Height>
struct ImageBytes {
    static_assert(Width % 8 == 0, "whole bytes per row");
    static constexpr int kBytesPerRow = Width / 8;
    static constexpr size_t kPlaneBytes = static_cast<size_t>(kBytesPerRow) * Height;
    static constexpr size_t kSize = 4 + 4 * kPlaneBytes;
    std::array<uint8_t, kSize> bytes{};

    constexpr void SetPixel(int x, int y, int colour) {
        size_t at = static_cast<size_t>(y) * kBytesPerRow + static_cast<size_t>(x / 8);
        auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
        for (int plane = 0; plane < 4; ++plane) {
            uint8_t& b = bytes[4 + static_cast<size_t>(plane) * kPlaneBytes + at];
            b = (colour >> plane) & 1 ? static_cast<uint8_t>(b | bit)
                                      : static_cast<uint8_t>(b & ~bit);
        }
    }
};

// colourAt(x, y) gives each pixel's colour 0 to 15.
template <int Width, int Height, class ColourAt>
constexpr ImageBytes<Width, Height> MakeImage(ColourAt colourAt) {
    ImageBytes<Width, Height> image;
    image.bytes[0] = static_cast<uint8_t>(ImageBytes<Width, Height>::kBytesPerRow);
    image.bytes[1] = 0;
    image.bytes[2] = static_cast<uint8_t>(Height & 0xFF);
    image.bytes[3] = static_cast<uint8_t>(Height >> 8);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) image.SetPixel(x, y, colourAt(x, y));
    }
    return image;
}

// Pixel art: one text per row, one hexadecimal colour digit per pixel.
template <int Width, int Height>
constexpr ImageBytes<Width, Height> ImageFromArt(const char* const (&rows)[Height]) {
    return MakeImage<Width, Height>([&](int x, int y) {
        char c = rows[y][x];
        return c >= 'a' ? c - 'a' + 10 : (c >= 'A' ? c - 'A' + 10 : c - '0');
    });
}

}  // namespace vertexa
