// A program for the overlay's tests, run by the runner as the saver is: it
// sets a graphics mode (10: 640 x 350, else 12: 640 x 480, both in 16
// colours), draws a picture whose pixels depend on where they are (so a
// picture shown from the wrong lines or columns differs) and paints bands of
// it over a frame apart, then waits for ESC,
// which ends it with exit code 0. Every other key's code goes to standard
// output on a line of its own.
//
//   still_picture [host options] [10|12]
#include <cstdio>
#include <cstring>

#include "platform/host/runner.h"
#include "platform/machine.h"

namespace {

// Rows first .. end - 1 in colour ((x / 8) ^ (y / 2)) + y / 64 + shift,
// every other pixel one colour darker, so that both directions of the mapping
// show; each of the four planes through the sequencer's map mask.
void Paint(platform::Machine& m, int first, int end, int shift) {
    for (int plane = 0; plane < 4; ++plane) {
        m.Out(0x3C4, 0x02);
        m.Out(0x3C5, static_cast<uint8_t>(1 << plane));
        for (int y = first; y < end; ++y) {
            for (int column = 0; column < 80; ++column) {
                const int colour = ((column ^ (y / 2)) + y / 64 + shift) & 0x0F;
                const int odd = (y + column) & 1;
                const uint8_t bits = (colour >> plane & 1) != 0 ? 0xFF : 0x00;
                const uint8_t darker = ((colour - 1) & 0x0F) >> plane & 1 ? 0xFF : 0x00;
                const uint8_t byte =
                    static_cast<uint8_t>(odd ? (bits & 0xAA) | (darker & 0x55) : bits);
                m.Write8(0xA000, static_cast<uint16_t>(y * 80 + column), byte);
            }
        }
    }
    m.Out(0x3C4, 0x02);
    m.Out(0x3C5, 0x0F);
}

int StillPicture(platform::Machine& m, int argc, char** argv) {
    const bool mode10 = argc > 1 && std::strcmp(argv[1], "10") == 0;
    platform::Regs r;
    r.ax = mode10 ? 0x0010 : 0x0012;
    m.Int(0x10, r);
    const int h = mode10 ? 350 : 480;
    // The picture, then 40 steps a frame apart that each paint a band of it
    // over with other colours, so that it comes out in many presents of a few
    // rows each; the last step leaves it still.
    Paint(m, 0, h, 0);
    for (int step = 1; step <= 40; ++step) {
        m.runtime.delay(15);
        const int top = (step * 37) % (h - 24);
        Paint(m, top, top + 8 + step % 17, step);
    }
    std::printf("drawn\n");
    std::fflush(stdout);
    for (;;) {
        const int c = m.runtime.getch();
        if (c == 0x1B) return 0;
        std::printf("key %d\n", c);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return platform::host::RunProgram(argc, argv, {"STILL", &StillPicture});
}
