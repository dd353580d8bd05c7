// The PC as its programs see it: the memory, the I/O ports and the interrupts
// (vectors, software interrupts, far calls, handlers at far addresses), plus
// the graphics and run-time libraries a program links and the settings the
// host's command line gives for one run. Programs (EMBER, EMBERTSR, HERONMSG,
// vgademo) hold a Pc& and never the Machine, so they reach DOS, EMS, XMS, the
// BIOS and the devices only through their interrupts and ports, as a DOS
// program does. The Machine owns the one Pc of its PC; the libraries a program
// hands the PC to (vertexa) get the Machine through machine().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/bgi/bgi.h"
#include "platform/core/memory.h"
#include "platform/core/regs.h"
#include "platform/dos/runtime.h"

namespace platform {

class Machine;

// A value the host's command line gives for one run in place of the one the
// program keeps in its settings (--set KEY=VALUE). The program applies it when
// it loads its settings and does not store it; the machine only carries it.
struct SettingOverride {
    std::string key;
    std::string value;
};

class Pc {
  public:
    using Handler = std::function<void(Regs&)>;

    explicit Pc(Machine& m);
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    // Real-mode memory as the program keeps it. Video memory (A000-BFFF) is
    // the adapter's: reach it through Read8 and the others below.
    Memory& memory;
    Bgi& bgi;
    Runtime& runtime;

    // CPU memory access at seg:off, video memory included.
    uint8_t Read8(uint16_t seg, uint16_t off);
    void Write8(uint16_t seg, uint16_t off, uint8_t v);
    uint16_t Read16(uint16_t seg, uint16_t off);
    void Write16(uint16_t seg, uint16_t off, uint16_t v);

    // CPU port access. OutW writes the low byte to port and the high byte to port+1.
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);
    void OutW(uint16_t port, uint16_t v);

    // Interrupts and far calls, as Machine's (platform/machine.h).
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
    // The host asks the program to end now (Machine::RequestEnd).
    bool EndRequested() const;

    // For the libraries a program links that take the whole machine.
    Machine& machine() const { return m_; }

  private:
    Machine& m_;
};

// The Pc of a machine: what a program's entry point hands on.
Pc& PcOf(Machine& m);

}  // namespace platform
