// One virtual PC: owns every hardware unit and service, makes each with the bus
// (this object, as platform/core/bus.h describes it) and the units it talks to,
// routes the CPU's memory and port accesses to them, and dispatches interrupts
// and far calls through the real interrupt vector table to handlers that are
// C++ callables. No unit includes this header. Programs
// (EMBER, HERONMSG, vgademo, ...) see it only as its Pc (platform/pc.h): memory,
// ports, interrupts and their libraries; hosts feed it input and read its
// picture and sound. There is no global state: two Machines in one process are
// fully independent.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/bgi/bgi.h"
#include "platform/bios/bios.h"
#include "platform/core/bus.h"
#include "platform/core/clock.h"
#include "platform/core/memory.h"
#include "platform/core/regs.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/mouse.h"
#include "platform/devices/pic.h"
#include "platform/devices/speaker.h"
#include "platform/devices/timer.h"
#include "platform/devices/uart.h"
#include "platform/dos/dos.h"
#include "platform/dos/memory_managers.h"
#include "platform/dos/runtime.h"
#include "platform/pc.h"
#include "platform/vga/vga.h"

namespace platform {

class Machine;

// What a host does for a running program. Service is called whenever the program
// waits or polls a time source (at most once per kServiceUs of machine time); it
// delivers due input and, in a windowed host, presents the picture.
class Host {
  public:
    virtual ~Host() = default;
    virtual void Service(Machine& m) = 0;
    // The program waits in real time and nothing of the machine's is due for
    // `us` microseconds: a host may block until its input arrives or its own
    // next deadline, and return early. The default sleeps at most one service
    // interval, so a host that only polls still gets its turns.
    virtual void Idle(Machine& m, uint64_t us);
};

struct MachineConfig {
    Clock::Mode clock = Clock::Mode::kVirtual;
    std::shared_ptr<Drive> driveC;  // what holds drive C:'s files (a host makes it); null: none
    bool mouse = true;              // a mouse is attached: the driver installs interrupt 33h
    uint32_t emsKb = 0;             // expanded memory (int 67h); 0: none
    uint32_t xmsKb = 0;             // extended memory (its driver on int 2Fh); 0: none
    std::vector<SettingOverride> settingOverrides;  // in command-line order
    // The picture goes into a window another program owns (a screen locker's),
    // where the user has no keyboard or mouse of the program's: the locker
    // does the locking, and a program asks for no password of its own.
    bool lockerWindow = false;
};

class Machine final : public Bus, public RunContext {
  public:
    explicit Machine(const MachineConfig& config = {});
    // Streams the running program left open are written while every unit and
    // handler still works: the library writes them through int 21h.
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Units, in construction order: each is handed only units made before it.
    Memory memory;
    Clock clock;
    Pic pic;
    Vga vga;
    Timer timer;
    Speaker speaker;
    KeyboardController kbc;
    Uart uart;
    MouseDriver mouse;
    Bios bios;
    Bgi bgi;
    Dos dos;
    ExpandedMemory ems;
    ExtendedMemory xms;
    Runtime runtime;
    // The machine as its programs see it.
    Pc pc{*this, *this, memory, vga, bgi, runtime};
    operator Pc&() { return pc; }

    // CPU memory access. A000:0000-BFFF:FFFF goes to the vga; reading the BIOS
    // tick count brings it up to date first.
    uint8_t Read8(uint16_t seg, uint16_t off) { return Read8(Linear(seg, off)); }
    void Write8(uint16_t seg, uint16_t off, uint8_t v) { Write8(Linear(seg, off), v); }
    uint16_t Read16(uint16_t seg, uint16_t off);
    void Write16(uint16_t seg, uint16_t off, uint16_t v);
    // Drawing code reaches the video window and the vga's index-and-data
    // registers for nearly every pixel: those paths are inline, the rest is not.
    uint8_t Read8(uint32_t linear) override {
        linear &= 0xFFFFF;
        if (Vga::InWindow(linear)) return vga.ReadMem(linear - Vga::kWindowBegin);
        return ReadOther(linear);
    }
    void Write8(uint32_t linear, uint8_t v) override {
        linear &= 0xFFFFF;
        if (Vga::InWindow(linear)) {
            vga.WriteMem(linear - Vga::kWindowBegin, v);
            return;
        }
        memory.Write8(linear, v);
    }

    // CPU port access. OutW writes the low byte to port and the high byte to port+1.
    uint8_t In(uint16_t port) override;
    void Out(uint16_t port, uint8_t v) override;
    void OutW(uint16_t port, uint16_t v) override {
        if (Vga::OwnsPort(port) && Vga::OwnsPort(static_cast<uint16_t>(port + 1))) {
            vga.OutW(port, v);
            return;
        }
        OutWOther(port, v);
    }

    // Interrupts and far calls. A far address with no handler behind it does
    // what its bytes say when they are INT nn (CDh nn); anything else, an IRET
    // (CFh) among them, returns at once.
    void Int(uint8_t n, Regs& r) override;
    void CallFar(FarPtr target, Regs& r) override;
    FarPtr GetVector(uint8_t n) const override;
    void SetVector(uint8_t n, FarPtr target) override;
    // Places a handler at a fresh far address and returns it: inside the image
    // of the program that runs, or in the handler segment for the primary shell.
    // The handler belongs to that program: whenever it is called, the program
    // is the one running (Dos::RunningPsp), whichever program made the call.
    FarPtr RegisterHandler(Handler fn) override;
    // Places a handler at a chosen far address (the BIOS's own entry points);
    // it runs as whatever program called it.
    void RegisterHandlerAt(FarPtr where, Handler fn) override;
    void UnregisterHandler(FarPtr where) override;
    // Removes every handler at a linear address in [begin, end).
    void UnregisterHandlersIn(uint32_t begin, uint32_t end) override;

    // The program waits or polls: time moves (virtual clock), timer ticks fire
    // interrupt 8, and the host gets its turn.
    void Yield() override;
    void Sleep(uint64_t us) override;
    // One pass of a wait for input: in real time the machine idles until the
    // next timer tick or until the host has something (it returns early on
    // input); a virtual clock moves by one poll.
    void WaitForInput() override;
    // A program read the time of day (the BIOS tick count or interrupt 1Ah):
    // ticks and the host catch up; a program spinning on it in real time idles
    // until the count moves.
    void TimePolled() override;

    // Host input, delivered as the hardware would: a key's scan code reaches port
    // 60h and raises interrupt 9 (twice for an E0-prefixed key).
    void KeyEvent(uint8_t scanCode, bool extended, bool released);

    const std::vector<SettingOverride>& SettingOverrides() const override {
        return settingOverrides_;
    }
    bool InLockerWindow() const override { return lockerWindow_; }
    // The host asks the running program to end now (a logout that will not
    // wait): a program that heeds it leaves through its exit path at once,
    // asking nothing and saving no settings.
    void RequestEnd() { endRequested_ = true; }
    bool EndRequested() const override { return endRequested_; }
    // Inside a wait for input: the program blocks until a key comes.
    bool WaitingForInput() const { return waitingForInput_; }
    // Marks a wait for a key (the BIOS's or DOS's read) while it lasts.
    class InputWait {
      public:
        explicit InputWait(Machine& m) : m_(m), was_(m.waitingForInput_) {
            m.waitingForInput_ = true;
        }
        ~InputWait() { m_.waitingForInput_ = was_; }
        InputWait(const InputWait&) = delete;
        InputWait& operator=(const InputWait&) = delete;

      private:
        Machine& m_;
        bool was_;
    };

    void SetHost(Host* host) { host_ = host; }
    Host* host() const { return host_; }
    bool HasHost() const override { return host_ != nullptr; }

    // A request for something the virtual PC does not model: logged once per
    // distinct text to stderr, then ignored.
    void Unmodelled(const std::string& what) override;

  private:
    // The vector table entry, read straight from memory: interrupt dispatch
    // inlines it rather than calling the bus's GetVector.
    FarPtr VectorOf(uint8_t n) const {
        const uint32_t at = static_cast<uint32_t>(n) * 4;
        return FarPtr{memory.Read16(at + 2), memory.Read16(at)};
    }
    [[gnu::noinline]] void OutOther(uint16_t port, uint8_t v);
    void OutWOther(uint16_t port, uint16_t v);
    uint8_t ReadOther(uint32_t linear);
    // Raises the timer's interrupt for every tick due by nowUs.
    void DeliverTicks(uint64_t nowUs);
    // Interrupts 8 and 1Ch lead to the BIOS's own handlers: a tick does no
    // more than move the count.
    bool TicksOnlyCount() const;
    void Catchup();  // ticks and host turn for the time that has passed
    void IdleFor(uint64_t us);
    void StatusPolled();
    bool Spinning();
    static constexpr uint64_t kSpinGapUs = 50;
    static constexpr int kSpinPolls = 32;
    int spinPolls_ = 0;
    uint64_t lastSpinPollUs_ = 0;
    void RegisterBiosHandlers();

    std::vector<SettingOverride> settingOverrides_;
    bool lockerWindow_ = false;
    bool endRequested_ = false;
    bool waitingForInput_ = false;
    Host* host_ = nullptr;
    bool inService_ = false;
    uint64_t lastServiceUs_ = 0;
    uint64_t ticksDelivered_ = 0;
    uint64_t nextTickUs_ = 0;  // the clock's time when the next tick is due
    uint16_t nextHandlerOff_ = 0;
    struct Entry {
        Handler fn;
        uint16_t owner = 0;  // PSP of the program it belongs to; 0: the system's
    };
    std::unordered_map<uint32_t, Entry> handlers_;
    std::unordered_set<std::string> reported_;
};

// Segment where RegisterHandler places handlers; each takes 4 bytes of address.
constexpr uint16_t kHandlerSegment = 0xF100;
// Segment of the BIOS's own interrupt entry points (F000:vector x 16).
constexpr uint16_t kBiosSegment = 0xF000;

}  // namespace platform
