// The least a windowed program on the saver's schedule costs: it wakes for a
// frame every FRAME_US (and changes a pixel of memory, nothing more) and at
// every refresh (REFRESH_US) puts one W x H rectangle from shared memory with
// the server's completion event, read before the next put, as the window host
// does. Run under tools/present_cost.sh beside the saver: what the saver costs
// above this is its drawing and its present path; this much is the schedule.
//
//   present_floor [W H [FRAME_US [REFRESH_US]]]   (default 64 64 12300 16683)
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

int Arg(int argc, char** argv, int i, int fallback, int lo, int hi) {
    if (argc <= i) return fallback;
    const int v = std::atoi(argv[i]);
    if (v < lo || v > hi) {
        std::fprintf(stderr, "present_floor: argument %d must be %d..%d\n", i, lo, hi);
        std::exit(2);
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    const int w = Arg(argc, argv, 1, 64, 1, kWidth);
    const int h = Arg(argc, argv, 2, 64, 1, kHeight);
    const auto frame = std::chrono::microseconds(Arg(argc, argv, 3, 12300, 100, 1'000'000));
    const auto refresh = std::chrono::microseconds(Arg(argc, argv, 4, 16683, 100, 1'000'000));

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "present_floor: cannot open the display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (screen->root_depth != 24 || shm == nullptr || shm->present == 0) {
        std::fprintf(stderr, "present_floor: needs a 24-bit screen with MIT-SHM\n");
        return 1;
    }
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t black = screen->black_pixel;
    xcb_create_window(c, 24, window, screen->root, 0, 0, kWidth, kHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                      &black);
    xcb_map_window(c, window);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    xcb_create_gc(c, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    const int id = shmget(IPC_PRIVATE, kWidth * kHeight * 4, IPC_CREAT | 0600);
    void* at = id < 0 ? reinterpret_cast<void*>(-1) : shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        std::fprintf(stderr, "present_floor: no shared memory\n");
        return 1;
    }
    auto* pixels = static_cast<uint32_t*>(at);
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    xcb_shm_attach(c, seg, static_cast<uint32_t>(id), 1);
    xcb_flush(c);
    shmctl(id, IPC_RMID, nullptr);
    const auto completion = static_cast<uint8_t>(shm->first_event + XCB_SHM_COMPLETION);

    using Clock = std::chrono::steady_clock;
    auto nextFrame = Clock::now() + frame;
    auto nextRefresh = Clock::now() + refresh;
    bool awaiting = false;
    for (uint32_t k = 0;;) {
        std::this_thread::sleep_until(std::min(nextFrame, nextRefresh));
        const auto now = Clock::now();
        if (now >= nextFrame) {
            pixels[(k * 7919u) % (kWidth * kHeight)] ^= 0x00FF00;
            nextFrame += frame;
        }
        if (now < nextRefresh) continue;
        while (awaiting) {
            xcb_generic_event_t* e = xcb_poll_for_event(c);
            if (e == nullptr) e = xcb_wait_for_event(c);
            if (e == nullptr) return 1;  // the display went away
            if ((e->response_type & 0x7F) == completion) awaiting = false;
            std::free(e);
        }
        ++k;
        const int x = static_cast<int>(k * 37 % static_cast<uint32_t>(kWidth - w + 1));
        const int y = static_cast<int>(k * 53 % static_cast<uint32_t>(kHeight - h + 1));
        for (int row = y; row < y + h; ++row) {
            for (int col = x; col < x + w; ++col) pixels[row * kWidth + col] = k * 0x010203u;
        }
        xcb_shm_put_image(c, window, gc, kWidth, kHeight, static_cast<uint16_t>(x),
                          static_cast<uint16_t>(y), static_cast<uint16_t>(w),
                          static_cast<uint16_t>(h), static_cast<int16_t>(x),
                          static_cast<int16_t>(y), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 1, seg, 0);
        xcb_flush(c);
        awaiting = true;
        nextRefresh += refresh;
    }
}
