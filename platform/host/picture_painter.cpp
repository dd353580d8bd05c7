// The picture painted into a window host's buffer.
#include "platform/host/picture_painter.h"

#include <cstring>

namespace platform::host {

namespace {

// Rows must arrive top to bottom for bands to join: [4, 6) followed by [6, 8) becomes [4, 8),
// while a gap starts a new band.
void AddBand(int first, int end, PicturePainter::Bands* bands) {
    if (!bands->empty() && bands->back().second == first) {
        bands->back().second = end;
    } else {
        bands->emplace_back(first, end);
    }
}

}  // namespace

void PicturePainter::Paint(Machine& m, const PictureLayout& l, uint32_t* pixels, size_t stride,
                           const Vga::LineSet& rows, const Vga::LineSet& shown, Bands* changed) {
    const int w = m.vga.Width();
    const int h = m.vga.Height();
    // An empty picture or layout paints nothing and leaves *changed as it was.
    if (w <= 0 || h <= 0 || l.w <= 0 || l.h <= 0) return;
    if (l.scale >= 1) {
        // Each run of wanted lines is scanned out at full scale straight into the buffer, the
        // pointer after it because the scan-out would cover it. With l.y 10 and scale 3, lines [4,
        // 6) fill buffer rows [22, 28).
        for (auto [first, end] : LineRuns(rows, h)) {
            uint32_t* out = pixels + static_cast<size_t>(l.y + first * l.scale) * stride +
                            static_cast<size_t>(l.x);
            m.vga.ScanOut(out, stride, l.scale, first, end - first);
            m.mouse.DrawPointer(out, stride, l.scale, w, h, first, end - first);
        }
        for (auto [first, end] : LineRuns(shown, h))
            AddBand(l.y + first * l.scale, l.y + end * l.scale, changed);
        return;
    }
    // Rows that show the same picture line are copied from the one above.
    const auto outW = static_cast<size_t>(l.w);
    // The size test comes first, so back() is never called on the vector while it is still empty.
    if (columns_.size() != outW || columns_.back() != NearestSource(l.w - 1, l.w, w)) {
        columns_.resize(outW);
        for (int c = 0; c < l.w; ++c) columns_[static_cast<size_t>(c)] = NearestSource(c, l.w, w);
    }
    line_.resize(static_cast<size_t>(w));
    int shownLine = -1;
    const uint32_t* above = nullptr;
    for (int r = 0; r < l.h; ++r) {
        const int y = NearestSource(r, l.h, h);
        // Reported before the `rows` test, so a row in `shown` counts as changed even when this
        // call does not paint it.
        if (shown.test(static_cast<size_t>(y))) AddBand(l.y + r, l.y + r + 1, changed);
        if (!rows.test(static_cast<size_t>(y))) {
            above = nullptr;
            continue;
        }
        uint32_t* out = pixels + static_cast<size_t>(l.y + r) * stride + static_cast<size_t>(l.x);
        if (y == shownLine && above != nullptr) {
            std::memcpy(out, above, outW * sizeof(uint32_t));
        } else {
            m.vga.ScanOut(line_.data(), line_.size(), 1, y, 1);
            // Drawn on the unscaled line, so the pointer goes through the same column mapping as
            // the picture.
            m.mouse.DrawPointer(line_.data(), line_.size(), 1, w, h, y, 1);
            for (size_t c = 0; c < outW; ++c) out[c] = line_[static_cast<size_t>(columns_[c])];
            shownLine = y;
        }
        above = out;
    }
}

void PicturePainter::CopyRows(const PictureLayout& l, int pictureHeight, const uint32_t* from,
                              uint32_t* to, size_t stride, const Vga::LineSet& rows) {
    if (l.w <= 0 || l.h <= 0 || pictureHeight <= 0) return;
    const auto bytes = static_cast<size_t>(l.w) * sizeof(uint32_t);
    for (int r = 0; r < l.h; ++r) {
        const int y = l.scale >= 1 ? r / l.scale : NearestSource(r, l.h, pictureHeight);
        if (!rows.test(static_cast<size_t>(y))) continue;
        // One offset serves both buffers, so they must share the stride; memcpy also needs them
        // not to overlap.
        const size_t at = static_cast<size_t>(l.y + r) * stride + static_cast<size_t>(l.x);
        std::memcpy(to + at, from + at, bytes);
    }
}

}  // namespace platform::host
