// Fibers on the POSIX user-context calls: each fiber has a heap-allocated
// stack, makecontext starts the body there and swapcontext passes control.
// Under AddressSanitizer every switch is announced to it, so that it knows
// which stack is running (an exception thrown on a fiber's stack is otherwise
// taken for a stack overflow).
#include "platform/core/fiber.h"

#include <ucontext.h>

#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define EMBERFALL_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EMBERFALL_ASAN_FIBERS 1
#endif
#endif
#ifdef EMBERFALL_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

namespace platform {

struct Fiber::Context {
    ucontext_t caller{};
    ucontext_t self{};
    std::vector<unsigned char> stack;
    // The stack Resume was called on, as the sanitizer reported it.
    const void* callerBottom = nullptr;
    size_t callerSize = 0;
    void* fakeStack = nullptr;
};

namespace {

// Announce a switch to the stack [bottom, bottom + size); nullptr save: the
// stack being left is done for good.
void StartSwitch([[maybe_unused]] void** save, [[maybe_unused]] const void* bottom,
                 [[maybe_unused]] size_t size) {
#ifdef EMBERFALL_ASAN_FIBERS
    __sanitizer_start_switch_fiber(save, bottom, size);
#endif
}

// On the new stack: the switch is over; *bottom and *size get the stack left.
void FinishSwitch([[maybe_unused]] void* save, [[maybe_unused]] const void** bottom,
                  [[maybe_unused]] size_t* size) {
#ifdef EMBERFALL_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(save, bottom, size);
#endif
}

}  // namespace

Fiber::Fiber(Body body, size_t stackBytes) : body_(std::move(body)), ctx_(new Context) {
    ctx_->stack.resize(stackBytes);
}

Fiber::~Fiber() {
    if (started_ && !done_) {
        cancel_ = true;
        try {
            Resume();
        } catch (...) {  // what the unwinding body threw has nowhere to go
        }
    }
}

// makecontext passes int arguments only: the object's address in two halves.
void Fiber::Trampoline(unsigned hi, unsigned lo) {
    auto* self = reinterpret_cast<Fiber*>((static_cast<uintptr_t>(hi) << 32) | lo);
    self->Enter();
}

void Fiber::Enter() {
    FinishSwitch(nullptr, &ctx_->callerBottom, &ctx_->callerSize);
    try {
        if (!cancel_) body_(*this);
    } catch (const Cancelled&) {
    } catch (...) {
        failure_ = std::current_exception();
    }
    done_ = true;
    running_ = false;
    StartSwitch(nullptr, ctx_->callerBottom, ctx_->callerSize);  // this stack is done
    swapcontext(&ctx_->self, &ctx_->caller);
}

void Fiber::Resume() {
    if (done_ || running_) return;
    if (!started_) {
        started_ = true;
        getcontext(&ctx_->self);
        ctx_->self.uc_stack.ss_sp = ctx_->stack.data();
        ctx_->self.uc_stack.ss_size = ctx_->stack.size();
        ctx_->self.uc_link = nullptr;
        const auto address = reinterpret_cast<uintptr_t>(this);
        makecontext(&ctx_->self, reinterpret_cast<void (*)()>(&Fiber::Trampoline), 2,
                    static_cast<unsigned>(address >> 32), static_cast<unsigned>(address));
    }
    running_ = true;
    StartSwitch(&ctx_->fakeStack, ctx_->stack.data(), ctx_->stack.size());
    swapcontext(&ctx_->caller, &ctx_->self);
    FinishSwitch(ctx_->fakeStack, nullptr, nullptr);
    if (failure_) {
        std::exception_ptr e = failure_;
        failure_ = nullptr;
        std::rethrow_exception(e);
    }
}

void Fiber::Suspend() {
    running_ = false;
    void* fake = nullptr;
    StartSwitch(&fake, ctx_->callerBottom, ctx_->callerSize);
    swapcontext(&ctx_->self, &ctx_->caller);
    FinishSwitch(fake, &ctx_->callerBottom, &ctx_->callerSize);
    running_ = true;
    if (cancel_) throw Cancelled{};
}

}  // namespace platform
