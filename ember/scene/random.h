// The scene's random numbers: the run-time library's generator scaled to a
// range, and reseeding that generator from the time of day. Under the virtual
// clock of a headless run the time, and so every sequence, is repeatable.
// Knows nothing of what the numbers are used for.
#pragma once

#include <cstdint>

namespace platform {
class Runtime;
}

namespace ember {

// (r x n) / 32768 for the generator's next value r (0 to 32767), with a 32-bit
// product: 0 to n - 1 for n above 0, and 0 for n 0. Always draws one value.
int16_t random(platform::Runtime& rt, int16_t n);

// Seeds the generator with the current time in seconds.
void reseed(platform::Runtime& rt);

}  // namespace ember
