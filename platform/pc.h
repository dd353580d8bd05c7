// The PC as its programs see it: the memory, the I/O ports and the interrupts
// (vectors, software interrupts, far calls, handlers at far addresses), plus
// the graphics and run-time libraries a program links and the settings the
// host's command line gives for one run. Programs (EMBER, EMBERTSR, HERONMSG,
// vgademo) hold a Pc& and never the Machine, so they reach DOS, EMS, XMS, the
// BIOS and the devices only through their interrupts and ports, as a DOS
// program does. The Machine owns the one Pc of its PC and hands it the bus,
// the units the programs link and the values of the run; the Pc knows nothing
// of the Machine beyond that.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/bgi/bgi.h"
#include "platform/core/bus.h"
#include "platform/core/memory.h"
#include "platform/core/regs.h"
#include "platform/dos/runtime.h"
#include "platform/vga/vga.h"

namespace platform {

class Machine;

// A value the host's command line gives for one run in place of the one the
// program keeps in its settings (--set KEY=VALUE). The program applies it when
// it loads its settings and does not store it; the machine only carries it.
struct SettingOverride {
    std::string key;
    std::string value;
};

// What the host tells a running program through its machine, beyond the bus:
// the command line's setting overrides, whether the picture goes into a window
// another program owns, and whether the host asked the program to end.
class RunContext {
  public:
    virtual const std::vector<SettingOverride>& SettingOverrides() const = 0;
    virtual bool InLockerWindow() const = 0;
    virtual bool EndRequested() const = 0;

  protected:
    ~RunContext() = default;
};

class Pc {
  public:
    using Handler = Bus::Handler;

    Pc(Bus& bus, const RunContext& run, Memory& mem, Vga& vga, Bgi& graphics, Runtime& rt)
        : memory(mem), bgi(graphics), runtime(rt), bus_(bus), run_(run), vga_(vga) {}
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    // Real-mode memory as the program keeps it. Video memory (A000-BFFF) is
    // the adapter's: reach it through Read8 and the others below.
    Memory& memory;
    Bgi& bgi;
    Runtime& runtime;

    // CPU memory access at seg:off, video memory included. Drawing code
    // reaches the video window and the vga's registers for nearly every
    // pixel: those go to the vga inline, as the bus would send them; the rest
    // goes through the bus.
    [[gnu::always_inline]] uint8_t Read8(uint16_t seg, uint16_t off) {
        const uint32_t at = Linear(seg, off) & 0xFFFFF;
        return Vga::InWindow(at) ? vga_.ReadMem(at - Vga::kWindowBegin) : bus_.Read8(at);
    }
    [[gnu::always_inline]] void Write8(uint16_t seg, uint16_t off, uint8_t v) {
        const uint32_t at = Linear(seg, off) & 0xFFFFF;
        if (Vga::InWindow(at)) {
            vga_.WriteMem(at - Vga::kWindowBegin, v);
        } else {
            bus_.Write8(at, v);
        }
    }
    uint16_t Read16(uint16_t seg, uint16_t off) { return bus_.Read16(seg, off); }
    void Write16(uint16_t seg, uint16_t off, uint16_t v) { bus_.Write16(seg, off, v); }

    // CPU port access. OutW writes the low byte to port and the high byte to
    // port+1, inline into its caller, as drawing code makes one for nearly
    // every byte. Reads go through the bus, whose status polls move the clock.
    uint8_t In(uint16_t port) { return bus_.In(port); }
    void Out(uint16_t port, uint8_t v) {
        if (Vga::OwnsPort(port)) {
            vga_.Out(port, v);
        } else {
            bus_.Out(port, v);
        }
    }
    [[gnu::always_inline]] void OutW(uint16_t port, uint16_t v) {
        if (Vga::OwnsPort(port) && Vga::OwnsPort(static_cast<uint16_t>(port + 1))) {
            vga_.OutW(port, v);
        } else {
            bus_.OutW(port, v);
        }
    }

    // Interrupts and far calls, as the bus's (platform/core/bus.h).
    void Int(uint8_t n, Regs& r);
    void CallFar(FarPtr target, Regs& r);
    FarPtr GetVector(uint8_t n) const;
    void SetVector(uint8_t n, FarPtr target);
    FarPtr RegisterHandler(Handler fn);
    void RegisterHandlerAt(FarPtr where, Handler fn);
    void UnregisterHandler(FarPtr where);

    const std::vector<SettingOverride>& SettingOverrides() const;
    // Whether the picture goes into a window another program owns (a screen
    // locker's), where the user has no keyboard or mouse of the program's.
    bool InLockerWindow() const;
    // The host asks the program to end now.
    bool EndRequested() const;

  private:
    Bus& bus_;
    const RunContext& run_;
    Vga& vga_;
};

// The Pc of a machine: what a program's entry point hands on (the Machine
// defines it).
Pc& PcOf(Machine& m);

}  // namespace platform
