// Bus, port map and interrupt dispatch of the virtual PC.
#include "platform/machine.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {
constexpr uint32_t kTickBegin = Linear(bda::kSegment, bda::kTickCount);
constexpr uint32_t kTickEnd = kTickBegin + 5;  // count and midnight flag

bool IsTickAddress(uint32_t linear) {
    return linear >= kTickBegin && linear < kTickEnd;
}

// The BIOS's own entry point of interrupt n.
constexpr FarPtr BiosEntry(uint8_t n) {
    return FarPtr{kBiosSegment, static_cast<uint16_t>(n * 16)};
}
}  // namespace

Machine::Machine(const MachineConfig& config)
    : clock(config.clock),
      pic([this](uint8_t vector) {
          Regs r;
          Int(vector, r);
      }),
      vga(clock),
      timer(clock, [this](const std::string& what) { Unmodelled(what); }),
      speaker(clock, timer),
      kbc(speaker, [this](const std::string& what) { Unmodelled(what); }),
      uart(pic, clock),
      mouse(*this, memory, pic, config.mouse),
      bios(*this, memory, clock, vga, uart),
      bgi(*this, vga),
      dos(*this, memory, clock, config.driveC),
      ems(*this, memory, config.emsKb),
      xms(*this, memory, config.xmsKb),
      runtime(*this, memory, clock, dos),
      settingOverrides_(config.settingOverrides),
      lockerWindow_(config.lockerWindow) {
    dos.SetStarter([this](const ProgramEntry& entry, int argc, char** argv) {
        return entry(*this, argc, argv);
    });
    dos.OnProcessEnded([this](uint16_t psp) { runtime.ProcessEnded(psp); });
    uart.OnPortAdded([this](int index) { bios.SerialPortAdded(index); });
    ticksDelivered_ = clock.TicksSinceStart();
    memory.Write32(kTickBegin, clock.TickOfDay());
    RegisterBiosHandlers();
    bios.PowerOn();
    mouse.Load();
    ems.Install();
    xms.Install();
}

Machine::~Machine() {
    runtime.CloseStreams();
}

void Machine::RegisterBiosHandlers() {
    auto install = [&](uint8_t n, Handler fn) {
        RegisterHandlerAt(BiosEntry(n), std::move(fn));
        SetVector(n, BiosEntry(n));
    };
    install(0x08, [this](Regs& r) { bios.Int08(r); });
    install(0x09, [this](Regs& r) { bios.Int09(r); });
    install(0x10, [this](Regs& r) { bios.Int10(r); });
    install(0x14, [this](Regs& r) { bios.Int14(r); });
    install(0x16, [this](Regs& r) { bios.Int16(r); });
    install(0x1A, [this](Regs& r) { bios.Int1A(r); });
    install(0x1B, [this](Regs& r) { dos.Int1B(r); });
    install(0x1C, [](Regs&) {});
    install(0x20, [this](Regs& r) { dos.Int20(r); });
    install(0x21, [this](Regs& r) { dos.Int21(r); });
    install(0x23, [this](Regs& r) { dos.Int23(r); });
    install(0x24, [this](Regs& r) { dos.Int24(r); });
    install(0x13, [this](Regs& r) { bios.Int13(r); });
    install(0x28, [](Regs&) {});
    install(0x2F, [this](Regs& r) { dos.Int2F(r); });
    // The command-line entry of the primary shell lives in its own block, where
    // programs look for the shell's PSP by the vector's segment.
    const FarPtr shell{dos.PrimaryPsp(), Dos::kShellCommandEntry};
    RegisterHandlerAt(shell, [this](Regs& r) { dos.Int2E(r); });
    SetVector(0x2E, shell);
    if (mouse.Installed()) {
        install(0x33, [this](Regs& r) { mouse.Int33(r); });
        install(0x74, [this](Regs& r) { mouse.Int74(r); });
    }
}

// Below the video window, and above it: reading the BIOS tick count brings it
// up to date first.
uint8_t Machine::ReadOther(uint32_t linear) {
    if (IsTickAddress(linear)) TimePolled();
    return memory.Read8(linear);
}

uint16_t Machine::Read16(uint16_t seg, uint16_t off) {
    uint8_t lo = Read8(seg, off);
    uint8_t hi = Read8(seg, static_cast<uint16_t>(off + 1));
    return static_cast<uint16_t>(lo | (hi << 8));
}

void Machine::Write16(uint16_t seg, uint16_t off, uint16_t v) {
    Write8(seg, off, static_cast<uint8_t>(v));
    Write8(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v >> 8));
}

// Port map of the units the programs touch.
uint8_t Machine::In(uint16_t port) {
    if (Vga::OwnsPort(port)) {
        uint8_t v = vga.In(port);
        // Input status polls move a virtual clock; let ticks and the host follow.
        if (port == 0x3DA || port == 0x3BA) {
            StatusPolled();
            Catchup();
        }
        return v;
    }
    switch (port) {
        case 0x20:
        case 0x21:
        case 0xA0:
        case 0xA1:
            return pic.In(port);
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
            return timer.In(port);
        case 0x60:
        case 0x61:
        case 0x64:
            return kbc.In(port);
        default:
            break;
    }
    if (uart.Claims(port)) return uart.In(port);
    Unmodelled("in from port " + std::to_string(port));
    return 0xFF;
}

void Machine::Out(uint16_t port, uint8_t v) {
    // Drawing code writes the vga's registers for nearly every line: that path
    // stays a plain call, the rest of the port map is out of line.
    if (Vga::OwnsPort(port)) {
        vga.Out(port, v);
        return;
    }
    OutOther(port, v);
}

void Machine::OutOther(uint16_t port, uint8_t v) {
    switch (port) {
        case 0x20:
        case 0x21:
        case 0xA0:
        case 0xA1:
            pic.Out(port, v);
            return;
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
            timer.Out(port, v);
            return;
        case 0x60:
        case 0x61:
        case 0x64:
            kbc.Out(port, v);
            return;
        default:
            break;
    }
    if (uart.Claims(port)) {
        uart.Out(port, v);
        return;
    }
    Unmodelled("out to port " + std::to_string(port));
}

void Machine::OutWOther(uint16_t port, uint16_t v) {
    Out(port, static_cast<uint8_t>(v));
    Out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(v >> 8));
}

FarPtr Machine::GetVector(uint8_t n) const {
    return VectorOf(n);
}

void Machine::SetVector(uint8_t n, FarPtr target) {
    uint32_t at = static_cast<uint32_t>(n) * 4;
    memory.Write16(at, target.off);
    memory.Write16(at + 2, target.seg);
}

void Machine::Int(uint8_t n, Regs& r) {
    // DOS's keyboard reads block until a key comes, polling as they wait.
    constexpr uint8_t kDosCall = 0x21;
    const uint8_t ah = r.ah();
    if (n == kDosCall && (ah == 0x01 || ah == 0x07 || ah == 0x08 || ah == 0x0A)) {
        InputWait waiting(*this);
        CallFar(VectorOf(n), r);
        return;
    }
    CallFar(VectorOf(n), r);
}

void Machine::CallFar(FarPtr target, Regs& r) {
    auto it = handlers_.find(target.Linear());
    if (it == handlers_.end()) {
        constexpr uint8_t kIntOpcode = 0xCD;
        if (memory.Read8(target.Linear()) == kIntOpcode) {
            Int(memory.Read8(target.Linear() + 1), r);
        }
        return;
    }
    // Copy: the handler may unregister or replace itself while it runs.
    const uint16_t owner = it->second.owner;
    Handler fn = it->second.fn;
    if (owner == 0 || owner == dos.RunningPsp()) {
        fn(r);
        return;
    }
    // A program's handler runs as that program: its run-time library, its
    // handler area. DOS's current PSP stays what it was.
    Dos::RunningScope scope(dos, owner);
    fn(r);
}

FarPtr Machine::RegisterHandler(Handler fn) {
    if (auto area = dos.RunningHandlerArea()) {
        for (uint16_t off = 0; off + 4 <= area->bytes; off = static_cast<uint16_t>(off + 4)) {
            FarPtr where{area->segment, off};
            if (handlers_.count(where.Linear()) != 0) continue;
            handlers_[where.Linear()] = Entry{std::move(fn), dos.RunningPsp()};
            return where;
        }
        Unmodelled("more handlers than a program's image holds");
    }
    FarPtr where{kHandlerSegment, nextHandlerOff_};
    while (handlers_.count(where.Linear()) != 0) {
        where.off = static_cast<uint16_t>(where.off + 4);
    }
    nextHandlerOff_ = static_cast<uint16_t>(where.off + 4);
    handlers_[where.Linear()] = Entry{std::move(fn), dos.RunningPsp()};
    return where;
}

void Machine::RegisterHandlerAt(FarPtr where, Handler fn) {
    handlers_[where.Linear()] = Entry{std::move(fn), 0};
}

void Machine::UnregisterHandler(FarPtr where) {
    handlers_.erase(where.Linear());
}

void Machine::UnregisterHandlersIn(uint32_t begin, uint32_t end) {
    std::erase_if(handlers_, [&](const auto& h) { return h.first >= begin && h.first < end; });
}

void Machine::DeliverTicks(uint64_t nowUs) {
    // Between ticks nothing is due: one comparison, no division.
    if (nowUs < nextTickUs_) return;
    const uint64_t due = clock.TicksSinceStart();
    while (ticksDelivered_ < due) {
        ++ticksDelivered_;
        pic.Raise(0);
    }
    nextTickUs_ = clock.NowUs() + clock.UsToNextTick();
}

void Machine::Yield() {
    clock.Poll();
    Catchup();
}

void Machine::Catchup() {
    const uint64_t now = clock.NowUs();
    DeliverTicks(now);
    uart.Catchup();
    if (host_ != nullptr && !inService_ && now - lastServiceUs_ >= kServiceUs) {
        lastServiceUs_ = now;
        inService_ = true;
        host_->Service(*this);
        inService_ = false;
    }
}

void Host::Idle(Machine& m, uint64_t us) {
    m.clock.Sleep(std::min<uint64_t>(us, Machine::kServiceUs));
}

// A program spinning on input status 1 waits for the retrace: in real time,
// after a run of polls close together, the machine idles until the retrace bit
// next changes instead of spinning a core. Polls far apart (a program that
// looks once a frame) never idle.
void Machine::StatusPolled() {
    if (Spinning()) IdleFor(vga.IdleOnStatus());
}

// The same for a program spinning on the time of day (the tick count in the
// BIOS data area or interrupt 1Ah): it idles until the count next moves.
void Machine::TimePolled() {
    Yield();
    if (Spinning()) IdleFor(clock.UsToNextTick());
}

bool Machine::Spinning() {
    if (clock.IsVirtual()) return false;
    const uint64_t now = clock.NowUs();
    spinPolls_ = now - lastSpinPollUs_ <= kSpinGapUs ? spinPolls_ + 1 : 0;
    lastSpinPollUs_ = now;
    if (spinPolls_ < kSpinPolls) return false;
    spinPolls_ = 0;
    lastSpinPollUs_ = now + 1;  // the wait that follows starts a new run
    return true;
}

void Machine::Sleep(uint64_t us) {
    // In slices, so timer ticks and host input interleave with a long wait. The
    // wait ends at a deadline, not after a count of slices: in real time each
    // slice oversleeps a little and the host's turns take time of their own.
    // Virtual time moves a service interval a slice; real time leaves the host
    // to wait for its input up to the next tick, or to the end while the BIOS
    // alone takes the timer's interrupt: a tick then only counts, nothing runs
    // that could see it until the wait ends, and any read of the count
    // delivers what is due first.
    const uint64_t end = clock.NowUs() + us;
    for (uint64_t now = clock.NowUs(); now < end; now = clock.NowUs()) {
        const uint64_t left = end - now;
        if (clock.IsVirtual()) {
            clock.Sleep(std::min<uint64_t>(left, kServiceUs));
        } else {
            IdleFor(TicksOnlyCount() ? left : std::min<uint64_t>(left, clock.UsToNextTick()));
        }
        Catchup();
    }
}

bool Machine::TicksOnlyCount() const {
    return VectorOf(0x08) == BiosEntry(0x08) && VectorOf(0x1C) == BiosEntry(0x1C);
}

void Machine::WaitForInput() {
    InputWait waiting(*this);
    if (clock.IsVirtual()) {
        Yield();
        return;
    }
    IdleFor(clock.UsToNextTick());
    Catchup();
}

void Machine::IdleFor(uint64_t us) {
    if (host_ != nullptr && !inService_) {
        host_->Idle(*this, us);
    } else {
        clock.Sleep(std::min<uint64_t>(us, kServiceUs));
    }
}

void Machine::KeyEvent(uint8_t scanCode, bool extended, bool released) {
    auto raise = [this](uint8_t code) {
        kbc.Latch(code);
        pic.Raise(1);
    };
    if (extended) raise(0xE0);
    raise(static_cast<uint8_t>(released ? (scanCode | 0x80) : (scanCode & 0x7F)));
}

void Machine::Unmodelled(const std::string& what) {
    if (reported_.insert(what).second) {
        std::fprintf(stderr, "virtual PC: not modelled: %s\n", what.c_str());
    }
}

Pc& PcOf(Machine& m) {
    return m.pc;
}

}  // namespace platform
