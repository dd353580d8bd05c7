// A body of code with its own host stack that can stop part-way and be
// continued later from somewhere else: what a resident program needs for a
// task that waits for DOS in the middle of its work and resumes from a later
// interrupt. Exactly one side runs at a time; control passes only at Resume
// (into the body) and Suspend (back to whoever resumed it), so no locking is
// needed. An exception that leaves the body is thrown again from Resume.
// Destroying a suspended fiber unwinds its body (Suspend throws Cancelled
// into it). Knows nothing of the machine.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace platform {

class Fiber {
  public:
    // Thrown out of Suspend when the fiber is destroyed while suspended; a body
    // must let it pass.
    struct Cancelled {};
    using Body = std::function<void(Fiber&)>;
    static constexpr size_t kDefaultStackBytes = size_t{8} << 20;

    explicit Fiber(Body body, size_t stackBytes = kDefaultStackBytes);
    ~Fiber();
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    // Runs the body from its start or from where it suspended, until it
    // suspends again or ends. Nothing happens once it has ended.
    void Resume();
    // Called by the body only: goes back to Resume's caller.
    void Suspend();
    bool Done() const { return done_; }
    bool Running() const { return running_; }

  private:
    struct Context;
    static void Trampoline(unsigned hi, unsigned lo);
    void Enter();

    Body body_;
    std::unique_ptr<Context> ctx_;
    bool started_ = false;
    bool done_ = false;
    bool running_ = false;
    bool cancel_ = false;
    std::exception_ptr failure_;
};

}  // namespace platform
