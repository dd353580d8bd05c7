// What a unit needs of the board it sits on: the CPU's view of memory and ports,
// interrupts and far calls through the real vector table, handlers that are
// C++ callables at far addresses, the program's waits (which give time and the
// host their turn), and a place to report what the virtual PC does not model.
// The Machine implements it; a unit is handed it together with the named units
// it talks to, and knows nothing of which other units sit behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/memory.h"
#include "platform/core/regs.h"

namespace platform {

class Bus {
  public:
    using Handler = std::function<void(Regs&)>;
    // The longest a host waits for its turn while the program waits or polls.
    static constexpr uint64_t kServiceUs = 1000;

    // CPU memory access: the video window reaches the vga, and reading the
    // BIOS tick count brings it up to date first.
    virtual uint8_t Read8(uint32_t linear) = 0;
    virtual void Write8(uint32_t linear, uint8_t v) = 0;
    uint8_t Read8(uint16_t seg, uint16_t off) { return Read8(Linear(seg, off)); }
    void Write8(uint16_t seg, uint16_t off, uint8_t v) { Write8(Linear(seg, off), v); }
    uint16_t Read16(uint16_t seg, uint16_t off) {
        const uint8_t lo = Read8(seg, off);
        return static_cast<uint16_t>(lo | (Read8(seg, static_cast<uint16_t>(off + 1)) << 8));
    }
    void Write16(uint16_t seg, uint16_t off, uint16_t v) {
        Write8(seg, off, static_cast<uint8_t>(v));
        Write8(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v >> 8));
    }

    // CPU port access. OutW writes the low byte to port and the high byte to port+1.
    virtual uint8_t In(uint16_t port) = 0;
    virtual void Out(uint16_t port, uint8_t v) = 0;
    virtual void OutW(uint16_t port, uint16_t v) = 0;

    // Interrupts and far calls. A far address with no handler behind it does
    // what its bytes say when they are INT nn; anything else returns at once.
    virtual void Int(uint8_t n, Regs& r) = 0;
    virtual void CallFar(FarPtr target, Regs& r) = 0;
    virtual FarPtr GetVector(uint8_t n) const = 0;
    virtual void SetVector(uint8_t n, FarPtr target) = 0;
    // A handler at a fresh far address, belonging to the program that runs.
    virtual FarPtr RegisterHandler(Handler fn) = 0;
    // A handler at a chosen far address; it runs as whatever program called it.
    virtual void RegisterHandlerAt(FarPtr where, Handler fn) = 0;
    virtual void UnregisterHandler(FarPtr where) = 0;
    // Removes every handler at a linear address in [begin, end).
    virtual void UnregisterHandlersIn(uint32_t begin, uint32_t end) = 0;

    // The program waits or polls: time moves, timer ticks fire, the host gets
    // its turn. WaitForInput is one pass of a wait for input; TimePolled says
    // the program read the time of day.
    virtual void Yield() = 0;
    virtual void Sleep(uint64_t us) = 0;
    virtual void WaitForInput() = 0;
    virtual void TimePolled() = 0;
    // Whether a host feeds the machine input: without one, a wait for a key
    // could never end.
    virtual bool HasHost() const = 0;

    // A request for something the virtual PC does not model: reported once
    // per distinct text, then ignored.
    virtual void Unmodelled(const std::string& what) = 0;

    virtual ~Bus() = default;

  protected:
    Bus() = default;
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
};

}  // namespace platform
