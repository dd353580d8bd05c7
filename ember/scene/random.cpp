// The scene's random numbers over the run-time library's rand, srand and time.
#include "ember/scene/random.h"

#include "platform/dos/runtime.h"

namespace ember {

int16_t random(platform::Runtime& rt, int16_t n) {
    const int32_t product = rt.rand() * static_cast<int32_t>(n);
    return static_cast<int16_t>(product / 32768);
}

void reseed(platform::Runtime& rt) {
    rt.srand(static_cast<unsigned>(rt.time(nullptr)));
}

}  // namespace ember
