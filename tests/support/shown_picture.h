// The picture a window or overlay host should show in an outW x outH area,
// for the tests that hold a screenshot against a headless snapshot: placed as
// a layout says (at 4:3, or at the largest whole-number scale that fits), each
// pixel inside it the nearest picture pixel, black around it. It knows nothing
// of how a host draws or takes the screenshot.
#pragma once

#include <cstddef>

#include "platform/host/picture.h"
#include "platform/host/present_plan.h"

namespace emberfall::testsupport {

inline platform::host::Picture ShownInLayout(const platform::host::Picture& p,
                                             const platform::host::PictureLayout& l, int outW,
                                             int outH) {
    using platform::host::NearestSource;
    platform::host::Picture out;
    out.width = outW;
    out.height = outH;
    out.rgb.assign(static_cast<size_t>(outW) * static_cast<size_t>(outH), 0);
    for (int r = 0; r < l.h; ++r) {
        for (int c = 0; c < l.w; ++c) {
            out.rgb[static_cast<size_t>((l.y + r) * outW + l.x + c)] =
                p.At(NearestSource(c, l.w, p.width), NearestSource(r, l.h, p.height));
        }
    }
    return out;
}

// At 4:3, centred: what a VGA monitor shows.
inline platform::host::Picture ShownAtFourByThree(const platform::host::Picture& p, int outW,
                                                  int outH) {
    return ShownInLayout(p, platform::host::FitFourByThree(p.width, p.height, outW, outH), outW,
                         outH);
}

// At the largest whole-number scale that fits, centred.
inline platform::host::Picture ShownAtWholeScale(const platform::host::Picture& p, int outW,
                                                 int outH) {
    return ShownInLayout(p, platform::host::FitWholeScale(p.width, p.height, outW, outH), outW,
                         outH);
}

}  // namespace emberfall::testsupport
