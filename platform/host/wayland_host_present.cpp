// The Wayland overlay host's present: the picture, placed at 4:3 or at a whole
// scale, is painted into a surface's shared-memory buffers, only the rows that
// changed since each buffer was last drawn, and committed with the damage of
// those rows once the surface's last frame is done. It knows nothing of the
// compositor's globals nor of input.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/picture_painter.h"
#include "platform/host/present_plan.h"
#include "platform/host/wayland_host_internal.h"
#include "platform/machine.h"

namespace platform::host::overlay {

namespace {

constexpr size_t kMaxBuffers = 3;  // a surface's buffers: shown, queued, drawn

}  // namespace

const wl_buffer_listener WaylandHost::kBuffer = {
    [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; },
};

const wl_callback_listener WaylandHost::kFrame = {
    [](void* data, wl_callback* callback, uint32_t) {
        auto* s = static_cast<Surface*>(data);
        wl_callback_destroy(callback);
        s->frame = nullptr;
    },
};

PictureLayout WaylandHost::Place(int w, int h, int outW, int outH) const {
    if (!setup_.options.scaleGiven) return FitFourByThree(w, h, outW, outH);
    PictureLayout l = FitWholeScale(w, h, outW, outH);
    if (l.scale > setup_.options.scale) {
        l.scale = setup_.options.scale;
        l.w = w * l.scale;
        l.h = h * l.scale;
        l.x = (outW - l.w) / 2;
        l.y = (outH - l.h) / 2;
    }
    return l;
}

void WaylandHost::Present(Machine& m, bool fresh) {
    for (Surface* s : Surfaces()) {
        if (fresh) {
            s->due |= rows_;
            for (const auto& b : s->buffers) b->stale |= rows_;
        }
        if (s->configured && s->frame == nullptr && (s->due.any() || s->damageAll)) Draw(m, *s);
    }
}

Buffer* WaylandHost::FreeBuffer(Surface& s, int w, int h) {
    // Buffers of another size are of no more use.
    std::erase_if(s.buffers, [&](const std::unique_ptr<Buffer>& b) {
        if (b->width == w && b->height == h) return false;
        if (s.shown == b.get()) s.shown = nullptr;
        return true;
    });
    for (const auto& b : s.buffers) {
        if (!b->busy) return b.get();
    }
    if (s.buffers.size() >= kMaxBuffers) return nullptr;
    auto b = std::make_unique<Buffer>();
    b->width = w;
    b->height = h;
    const int stride = w * 4;
    b->bytes = static_cast<size_t>(stride) * static_cast<size_t>(h);
    const int fd = memfd_create("emberfall-picture", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, static_cast<off_t>(b->bytes)) != 0) {
        close(fd);
        return nullptr;
    }
    void* pixels = mmap(nullptr, b->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    // A fresh buffer is all zeros, which is black: the bars need no drawing.
    b->pixels = static_cast<uint32_t*>(pixels);
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(b->bytes));
    b->buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b->buffer, &kBuffer, b.get());
    b->stale.set();
    s.buffers.push_back(std::move(b));
    return s.buffers.back().get();
}

void WaylandHost::Draw(Machine& m, Surface& s) {
    const int w = m.vga.Width();
    const int h = m.vga.Height();
    if (w <= 0 || h <= 0) return;
    if (w != s.pictureW || h != s.pictureH) {
        // Another mode puts the picture elsewhere: the bars are drawn afresh.
        s.buffers.clear();
        s.shown = nullptr;
        s.pictureW = w;
        s.pictureH = h;
        s.damageAll = true;
    }
    const int bw = s.width * s.scale;
    const int bh = s.height * s.scale;
    Buffer* b = FreeBuffer(s, bw, bh);
    if (b == nullptr) return;  // the compositor holds them all: the next release
    if (s.damageAll) b->stale.set();
    const PictureLayout l = Place(w, h, bw, bh);
    s.shownScale = std::max(1.0, static_cast<double>(l.w) / w / s.scale);
    const auto stride = static_cast<size_t>(bw);
    Vga::LineSet paint = b->stale;
    if (s.shown != nullptr && s.shown != b && !s.damageAll) {
        // Rows that changed before the last commit stand in the buffer shown
        // then: copied from there rather than painted again.
        PicturePainter::CopyRows(l, h, s.shown->pixels, b->pixels, stride, b->stale & ~s.due);
        paint = b->stale & s.due;
    }
    PicturePainter::Bands bands;  // buffer rows that changed
    painter_.Paint(m, l, b->pixels, stride, paint, s.due, &bands);
    wl_surface_attach(s.surface, b->buffer, 0, 0);
    wl_surface_set_buffer_scale(s.surface, s.scale);
    if (s.damageAll) bands.assign(1, {0, bh});
    const bool bufferDamage = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(s.surface)) >= 4;
    for (auto [first, end] : bands) {
        if (bufferDamage) {
            wl_surface_damage_buffer(s.surface, 0, first, bw, end - first);
        } else {
            wl_surface_damage(s.surface, 0, first / s.scale, s.width,
                              (end + s.scale - 1) / s.scale - first / s.scale);
        }
    }
    if (s.damageAll) {
        // Every pixel is drawn: the compositor need draw nothing under it.
        wl_region* opaque = wl_compositor_create_region(compositor_);
        wl_region_add(opaque, 0, 0, s.width, s.height);
        wl_surface_set_opaque_region(s.surface, opaque);
        wl_region_destroy(opaque);
    }
    s.frame = wl_surface_frame(s.surface);
    wl_callback_add_listener(s.frame, &kFrame, &s);
    wl_surface_commit(s.surface);
    b->busy = true;
    s.shown = b;
    b->stale.reset();
    s.due.reset();
    s.damageAll = false;
}

}  // namespace platform::host::overlay
