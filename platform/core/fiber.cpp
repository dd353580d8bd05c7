// Fibers on the POSIX user-context calls: each fiber has a heap-allocated
// stack, makecontext starts the body there and swapcontext passes control.
#include "platform/core/fiber.h"

#include <ucontext.h>

#include <cstdint>
#include <vector>

namespace platform {

struct Fiber::Context {
    ucontext_t caller{};
    ucontext_t self{};
    std::vector<unsigned char> stack;
};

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
    try {
        if (!cancel_) body_(*this);
    } catch (const Cancelled&) {
    } catch (...) {
        failure_ = std::current_exception();
    }
    done_ = true;
    running_ = false;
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
    swapcontext(&ctx_->caller, &ctx_->self);
    if (failure_) {
        std::exception_ptr e = failure_;
        failure_ = nullptr;
        std::rethrow_exception(e);
    }
}

void Fiber::Suspend() {
    running_ = false;
    swapcontext(&ctx_->self, &ctx_->caller);
    running_ = true;
    if (cancel_) throw Cancelled{};
}

}  // namespace platform
