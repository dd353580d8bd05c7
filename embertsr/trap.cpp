// The resident kernel's hooks and tasks: the keyboard and disk activity
// traps, the hotkey handler with its lookup table, the tick scheduler, the two
// tasks that share the resident stack (their vector exchange at the outermost
// entry), the waiting for DOS with its three resume points (a free tick, the
// DOS idle interrupt, a DOS call), the console-input idle calls and the
// Windows broadcasts. Every handler finds the copy's state through its code
// segment; the decisions the tasks make are in tic.cpp.
#include <algorithm>
#include <cstddef>

#include "embertsr/tic.h"
#include "embertsr/trap.h"
#include "platform/core/fiber.h"
#include "platform/pc.h"

namespace embertsr {

namespace {
using platform::FarPtr;
using platform::Fiber;
using platform::Pc;
using platform::Regs;

constexpr uint8_t kRefuseHotkey = act::kTimerTask | act::kHotkeyTask | act::kWaitsForDos;
constexpr uint8_t kRefuseTimer = act::kTimerTask | act::kWaitsForDos;
constexpr uint8_t kKeyboardData = 0x60;
constexpr uint8_t kPortB = 0x61;
constexpr uint8_t kKbcCommand = 0x64;
constexpr uint8_t kEnableKeyboard = 0xAE;
constexpr uint8_t kAcknowledge = 0x80;
constexpr uint8_t kPicCommand = 0x20;
constexpr uint8_t kEoi = 0x20;
constexpr uint8_t kPrefixE0 = 0xE0;
constexpr uint8_t kReleaseBit = 0x80;
constexpr uint8_t kNoHotkey = 0xFF;
constexpr uint16_t kStretchMax = 0xFFFF;
constexpr uint16_t kBroadcastStart = 0x1605;
constexpr uint16_t kBroadcastEnd = 0x1606;

// Nodes are linked by their offset in the state segment and not by address, so the links stay
// valid when GoResident moves the state. Offset 0 ends the list.
uint16_t NodeOffset(int i) {
    return static_cast<uint16_t>(offsetof(TsrState, nodes) + sizeof(VectorNode) * i);
}

int NodeIndex(uint16_t off) {
    return static_cast<int>((off - offsetof(TsrState, nodes)) / sizeof(VectorNode));
}

bool Inert(const Kernel& k) {
    return k.Code8(idb::kActivity) == act::kNotResident;
}

void ExchangeTaskVectors(const Kernel& k) {
    TsrState& st = k.st();
    for (size_t i = 0; i < std::size(kTaskVectors); ++i) {
        FarPtr live = k.m.GetVector(kTaskVectors[i]);
        k.m.SetVector(kTaskVectors[i], st.task_vectors[i]);
        st.task_vectors[i] = live;
    }
}

uint8_t TaskBit(Task t) {
    return t == Task::kTimer ? act::kTimerTask : act::kHotkeyTask;
}

// The end of a task (or of its fiber by an exception): vectors back, the
// previous activity byte, the stack space given back, and a delay that came in
// meanwhile applied.
void EndTask(const Kernel& k) {
    TsrState& st = k.st();
    if (st.frame.outermost != 0) ExchangeTaskVectors(k);
    k.SetCode8(idb::kActivity, st.frame.prev_activity);
    st.frame.in_use = 0;
    st.stack_free = static_cast<uint16_t>(st.stack_free + kTaskStackBytes);
    if (st.pending_seconds != 0) {
        st.seconds = st.pending_seconds;
        st.pending_seconds = 0;
        add_tsc_event(k, 36);
    }
}

// Runs the task's fiber until it ends or waits; ends the task when it ended.
void RunFiber(const Kernel& k) {
    try {
        k.host->fiber->Resume();
    } catch (...) {
        k.host->fiber.reset();
        EndTask(k);
        throw;
    }
    if (k.host->fiber->Done()) {
        k.host->fiber.reset();
        EndTask(k);
    }
}

void ResumeFromTick(const Kernel& k) {
    TsrState& st = k.st();
    ++st.frame.wait_ticks;
    // Both bytes must be zero: DOS is neither inside a call nor handling a critical error. With a
    // budget of 2, a second busy tick brings it to 0 and the task resumes with result 1, meaning
    // that DOS stayed busy.
    if (k.m.Read8(st.indos.seg, st.indos.off) == 0 && k.m.Read8(st.sda.seg, st.sda.off) == 0) {
        resume_waiting(k, 0);
        return;
    }
    if (st.frame.wait_budget > 0) --st.frame.wait_budget;
    if (st.frame.wait_budget == 0) resume_waiting(k, 1);
}

void Scheduler(const Kernel& k, int node, Regs& r) {
    chain(k, node, r);
    if (Inert(k)) return;
    TsrState& st = k.st();
    if (st.check_com != 0) upd_2watch(k);
    if (st.hotkey_request != 0) {
        const uint16_t code = st.hotkey_request;
        st.hotkey_request = 0;
        if ((k.Code8(idb::kActivity) & kRefuseHotkey) == 0) start_task(k, Task::kHotkey, code);
    }
    uint16_t cd = k.Code16(idb::kCountdown);
    if (cd > 0) --cd;
    k.SetCode16(idb::kCountdown, cd);
    if (cd != 0) return;
    st.elapsed += st.stretch;
    st.stretch = 0;
    const uint8_t activity = k.Code8(idb::kActivity);
    auto set = [&](uint16_t n) {
        st.stretch = n;
        k.SetCode16(idb::kCountdown, n);
    };
    if ((activity & (act::kTimerTask | act::kWaitsForDos)) != 0) {
        set(1);
        if ((activity & act::kWaitsForDos) != 0) ResumeFromTick(k);
        return;
    }
    if (st.pending == 0) {
        set(kStretchMax);
        return;
    }
    if (st.frame.in_use != 0 || st.stack_free < st.stack_bottom + kTaskStackBytes) {
        set(1);
        return;
    }
    if (st.elapsed < st.target) {
        set(static_cast<uint16_t>(std::min<uint32_t>(st.target - st.elapsed, kStretchMax)));
        return;
    }
    st.pending = 0;
    set(kStretchMax);
    start_task(k, Task::kTimer, 0);
}

void HotkeyHandler(const Kernel& k, int node, Regs& r) {
    if (Inert(k)) {
        chain(k, node, r);
        return;
    }
    Pc& m = k.m;
    const uint8_t b = m.In(kKeyboardData);
    if ((b & kReleaseBit) != 0) {
        k.SetCode8(idb::kExtendedMark, b == kPrefixE0 ? 3 : 0);
        chain(k, node, r);
        return;
    }
    const uint16_t psp = k.st().psp;
    const uint8_t e = m.Read8(psp, static_cast<uint16_t>(psptab::kHotkeyTable + b));
    const auto flags = static_cast<uint8_t>(
        (m.memory.Bda8(platform::bda::kShiftFlags) | k.Code8(idb::kExtendedMark)) & 0x0F);
    if (e == kNoHotkey || (flags != (e & 0x0F) && flags != (e >> 4))) {
        chain(k, node, r);
        return;
    }
    const uint8_t portB = m.In(kPortB);
    m.Out(kPortB, static_cast<uint8_t>(portB | kAcknowledge));
    m.Out(kPortB, portB);
    m.Out(kKbcCommand, kEnableKeyboard);
    m.Out(kPicCommand, kEoi);
    // The task starts from the next tick: a key may come in the middle of the
    // host's turn, where a task that runs the saver could not get the host's
    // next turns.
    if ((k.Code8(idb::kActivity) & kRefuseHotkey) == 0) {
        k.st().hotkey_request = static_cast<uint16_t>(b | ((e & 0x0F) << 8));
    }
}

// A later run's call with a code word: a new delay (bit 15) or a hotkey.
void EntryPoint(const Kernel& k, Regs& r) {
    if (Inert(k)) return;
    const uint8_t activity = k.Code8(idb::kActivity);
    if ((activity & kRefuseHotkey) != 0) {
        // A task runs or waits: keep the delay for its end instead of losing it.
        if ((r.ax & 0x8000) != 0) k.st().pending_seconds = r.ax & 0x7FFF;
        return;
    }
    start_task(k, Task::kHotkey, r.ax);
}

// Function 0Ah, and 3Fh on a console handle below 7, wait for input in DOS:
// DOS idle calls until input is ready.
void ConsoleIdle(const Kernel& k, Regs& r) {
    Pc& m = k.m;
    uint16_t handle = 0;
    if (r.ah() == 0x3F) {
        if (r.bx >= 7) return;
        Regs info;
        info.ax = 0x4400;
        info.bx = r.bx;
        m.Int(0x21, info);
        constexpr uint16_t kDevice = 0x80, kConsoleIn = 0x01, kConsoleOut = 0x02;
        if (info.carry() || (info.dx & kDevice) == 0 ||
            (info.dx & (kConsoleIn | kConsoleOut)) == 0) {
            return;
        }
        handle = r.bx;
    } else if (r.ah() != 0x0A) {
        return;
    }
    for (;;) {
        Regs idle;
        m.Int(0x28, idle);
        Regs status;
        status.ax = 0x4406;
        status.bx = handle;
        m.Int(0x21, status);
        if (status.carry() || status.al() != 0) return;
    }
}

void DosHook(const Kernel& k, int node, Regs& r) {
    if (!Inert(k)) {
        const uint8_t activity = k.Code8(idb::kActivity);
        TsrState& st = k.st();
        if ((activity & act::kWaitsForDos) != 0) {
            // A program is about to enter DOS while a task waits for it. With DOS still free, the
            // idle interrupt leads through IdleHook to the task, which gets its turn before the
            // program's call goes on.
            if (k.m.Read8(st.indos.seg, st.indos.off) == 0) {
                Regs idle;
                k.m.Int(0x28, idle);
            }
        } else if ((activity & (act::kTimerTask | act::kHotkeyTask)) == 0) {
            ConsoleIdle(k, r);
        }
    }
    chain(k, node, r);
}

void IdleHook(const Kernel& k, int node, Regs& r) {
    // The InDOS flag is not tested here: the idle interrupt itself says that DOS can take file
    // calls now, so the task resumes with result 0.
    if (!Inert(k) && (k.Code8(idb::kActivity) & act::kWaitsForDos) != 0) resume_waiting(k, 0);
    chain(k, node, r);
}

void MultiplexHook(const Kernel& k, int node, Regs& r) {
    // Only a start broadcast that no earlier program has altered counts. The low byte records
    // start or end, the high byte DL: a start with DL 1 is stored as 0105h. The registers go on
    // unchanged.
    if (r.ax == kBroadcastStart && r.bx == 0 && r.si == 0 && r.ds == 0 && r.es == 0) {
        k.SetCode16(idb::kWindows, static_cast<uint16_t>(0x05 | (r.dl() << 8)));
    } else if (r.ax == kBroadcastEnd) {
        k.SetCode16(idb::kWindows, static_cast<uint16_t>(0x06 | (r.dl() << 8)));
    }
    chain(k, node, r);
}
}  // namespace

// These four reach the fields at the start of the code segment, which a later run of the program
// can also read to find and question this copy.
uint8_t Kernel::Code8(uint16_t off) const {
    return m.memory.Read8(cs, off);
}
void Kernel::SetCode8(uint16_t off, uint8_t v) const {
    m.memory.Write8(cs, off, v);
}
uint16_t Kernel::Code16(uint16_t off) const {
    return m.memory.Read16(cs, off);
}
void Kernel::SetCode16(uint16_t off, uint16_t v) const {
    m.memory.Write16(cs, off, v);
}

// The state needs a free node at node_count. The new node goes to the head of the list, so both
// unhooking loops meet the newest hook first.
int hook_vector(const Kernel& k, uint8_t vector, FarPtr handler, uint16_t entry) {
    TsrState& st = k.st();
    const int i = st.node_count++;
    VectorNode& n = st.nodes[i];
    const FarPtr prev = k.m.GetVector(vector);
    n.prev_off = prev.off;
    n.prev_seg = prev.seg;
    n.vector = vector;
    n.entry = entry;
    n.next = k.Code16(idb::kVectorList);
    k.SetCode16(idb::kVectorList, NodeOffset(i));
    // The vector is set last, when the previous address is stored and the node is linked.
    k.m.SetVector(vector, handler);
    return i;
}

void chain(const Kernel& k, int node, Regs& r) {
    const VectorNode& n = k.st().nodes[node];
    k.m.CallFar(FarPtr{n.prev_seg, n.prev_off}, r);
}

void unhook_all(const Kernel& k) {
    TsrState& st = k.st();
    for (uint16_t off = k.Code16(idb::kVectorList); off != 0;) {
        const VectorNode& n = st.nodes[NodeIndex(off)];
        k.m.SetVector(static_cast<uint8_t>(n.vector), FarPtr{n.prev_seg, n.prev_off});
        off = n.next;
    }
    k.SetCode16(idb::kVectorList, 0);
    st.node_count = 0;
}

namespace {
// Registers a handler of the running program that calls fn with its node.
template <class Fn>
void HookWith(const Kernel& k, uint8_t vector, Fn fn, uint16_t entry = 0) {
    // The handler must be registered before its node exists, because the node is made with the
    // handler's address. The shared number is filled in afterwards and read at each call.
    auto node = std::make_shared<int>(-1);
    Kernel kk = k;
    FarPtr at = k.m.RegisterHandler([kk, node, fn](Regs& r) { fn(kk, *node, r); });
    *node = hook_vector(k, vector, at, entry);
}
}  // namespace

void trap_user(const Kernel& k) {
    auto trap = [](const Kernel& kk, int node, Regs& r) {
        if (!Inert(kk)) kk.SetCode8(idb::kActivityFlag, 1);
        chain(kk, node, r);
    };
    HookWith(k, 0x09, trap);
    HookWith(k, 0x13, trap);
}

void build_hotkey_table(Pc& m, uint16_t psp, const uint16_t* list) {
    for (uint16_t i = 0; i < psptab::kHotkeyTableBytes; ++i) {
        m.memory.Write8(psp, static_cast<uint16_t>(psptab::kHotkeyTable + i), kNoHotkey);
    }
    for (const uint16_t* p = list; static_cast<int8_t>(*p & 0xFF) > 0; ++p) {
        const auto at = static_cast<uint16_t>(psptab::kHotkeyTable + (*p & 0x7F));
        const auto mask = static_cast<uint8_t>((*p >> 8) & 0x0F);
        const uint8_t e = m.memory.Read8(psp, at);
        m.memory.Write8(psp, at,
                        e == kNoHotkey ? static_cast<uint8_t>(0xF0 | mask)
                                       : static_cast<uint8_t>((e & 0x0F) | (mask << 4)));
    }
}

void install_hk(const Kernel& k) {
    TsrState& st = k.st();
    build_hotkey_table(k.m, st.psp, st.hk_list);
    Kernel kk = k;
    // The offset of this entry is stored in the node for 09h, where send_hkey looks for it.
    const FarPtr entry = k.m.RegisterHandler([kk](Regs& r) { EntryPoint(kk, r); });
    HookWith(k, 0x09, HotkeyHandler, entry.off);
}

void save_task_vectors(const Kernel& k) {
    TsrState& st = k.st();
    for (int i = 0; i < kTaskVectorsKept; ++i) st.task_vectors[i] = k.m.GetVector(kTaskVectors[i]);
    st.task_vectors[8] = FarPtr{st.psp, psptab::kBreakIret};
    st.task_vectors[9] = FarPtr{st.psp, psptab::kBreakIret};
    st.task_vectors[10] = FarPtr{st.psp, psptab::kCritical};
    k.m.memory.Write8(st.psp, psptab::kBreakIret, 0xCF);  // IRET
    // MOV AL,3 / IRET, and the handler that does it on this machine.
    k.m.memory.Write8(st.psp, psptab::kCritical, 0xB0);
    k.m.memory.Write8(st.psp, psptab::kCritical + 1, 0x03);
    k.m.memory.Write8(st.psp, psptab::kCritical + 2, 0xCF);
    k.m.RegisterHandlerAt(FarPtr{st.psp, psptab::kCritical}, [](Regs& r) { r.set_al(3); });
}

void hook_resident(const Kernel& k) {
    HookWith(k, 0x28, IdleHook);
    HookWith(k, 0x21, DosHook);
    HookWith(k, 0x2F, MultiplexHook);
    HookWith(k, 0x08, Scheduler);
}

namespace {
constexpr uint8_t kWatchVectors[kWatchedVectors] = {0x0B, 0x0C};

void WatchEntryHandler(const Kernel& k, int w, int e, Regs& r) {
    if (!Inert(k)) k.SetCode8(idb::kSerialFlag, 1);
    // Each entry keeps its own previous handler, so several entries on one vector pass the
    // interrupt down the right chain.
    k.m.CallFar(k.st().watch[w].entry[e].prev, r);
}
}  // namespace

void install_2watch(const Kernel& k) {
    TsrState& st = k.st();
    for (int w = 0; w < kWatchedVectors; ++w) {
        SerialWatch& sw = st.watch[w];
        sw = SerialWatch{};
        sw.vector = kWatchVectors[w];
        Kernel kk = k;
        for (int e = 0; e < kWatchEntries; ++e) {
            sw.entry[e].at =
                k.m.RegisterHandler([kk, w, e](Regs& r) { WatchEntryHandler(kk, w, e, r); });
        }
    }
    upd_2watch(k);
}

void upd_2watch(const Kernel& k) {
    TsrState& st = k.st();
    for (SerialWatch& sw : st.watch) {
        if (sw.vector == 0) continue;
        const auto vector = static_cast<uint8_t>(sw.vector);
        const FarPtr now = k.m.GetVector(vector);
        int at = -1;
        // Looks for the front handler among the watch's own entries, newest first. If an older one
        // is in front, the programs above it have restored their vectors and the depth shrinks:
        // with entry 0 in front, 3 becomes 1.
        for (int e = sw.depth - 1; e >= 0 && at < 0; --e) {
            if (sw.entry[e].at == now) at = e;
        }
        if (at >= 0) {
            sw.depth = static_cast<uint16_t>(at + 1);
            continue;
        }
        // Another handler in front. With every entry in use (that many
        // programs hooked over one another) the newest goes unseen.
        if (sw.depth == kWatchEntries) continue;
        // The foreign handler becomes this entry's predecessor, and the watch is in front again.
        // An unused entry is needed because that handler may still chain to an earlier one.
        WatchEntry& entry = sw.entry[sw.depth++];
        entry.prev = now;
        k.m.SetVector(vector, entry.at);
    }
}

bool can_clear_2watch(Pc& m, const TsrState& copy) {
    for (const SerialWatch& sw : copy.watch) {
        if (sw.depth == 0) continue;
        if (!(m.GetVector(static_cast<uint8_t>(sw.vector)) == sw.entry[0].at)) return false;
    }
    return true;
}

void xclr_2watch(Pc& m, TsrState& copy) {
    for (SerialWatch& sw : copy.watch) {
        if (sw.depth == 0) continue;
        const auto vector = static_cast<uint8_t>(sw.vector);
        if (m.GetVector(vector) == sw.entry[0].at) m.SetVector(vector, sw.entry[0].prev);
        sw.depth = 0;
    }
}

void add_tsc_event(const Kernel& k, uint32_t ticks) {
    TsrState& st = k.st();
    // Replaces whatever event was pending and starts its time again from zero.
    st.elapsed = 0;
    st.target = ticks;
    // The countdown is a 16-bit word and must not start at 0: 0 ticks become 1, and longer times
    // continue in further stretches.
    const auto n = static_cast<uint16_t>(std::max<uint32_t>(1, std::min<uint32_t>(ticks, 65535)));
    st.stretch = n;
    k.SetCode16(idb::kCountdown, n);
    st.pending = 1;
}

// False means refused with nothing changed. True means started, not finished: the task may have
// suspended itself to wait for DOS.
bool start_task(const Kernel& k, Task task, uint16_t arg) {
    TsrState& st = k.st();
    const uint8_t activity = k.Code8(idb::kActivity);
    if ((activity & (task == Task::kTimer ? kRefuseTimer : kRefuseHotkey)) != 0) return false;
    if (st.frame.in_use != 0 || st.stack_free < st.stack_bottom + kTaskStackBytes) return false;
    st.stack_free = static_cast<uint16_t>(st.stack_free - kTaskStackBytes);
    st.frame = TaskFrame{};
    st.frame.in_use = 1;
    st.frame.task_bit = TaskBit(task);
    st.frame.prev_activity = activity;
    st.frame.outermost = 1;
    st.frame.arg = arg;
    // Activity byte and vectors are switched before the fiber runs, so interrupts during its first
    // steps already see an active task.
    k.SetCode8(idb::kActivity, static_cast<uint8_t>(activity | TaskBit(task)));
    ExchangeTaskVectors(k);
    Kernel kk = k;
    // The values are captured by copy because the fiber can outlive this call.
    k.host->fiber = std::make_unique<Fiber>([kk, task, arg](Fiber&) {
        if (task == Task::kTimer) {
            dotimer(kk);
        } else {
            isr(kk, arg);
        }
    });
    RunFiber(k);
    return true;
}

uint16_t dos_busy(const Kernel& k, uint16_t ticks) {
    TsrState& st = k.st();
    Pc& m = k.m;
    if (m.Read8(st.indos.seg, st.indos.off) == 0 && m.Read8(st.sda.seg, st.sda.off) == 0) return 0;
    if (ticks == 0) return 1;
    Fiber* self = k.host->fiber.get();
    if (self == nullptr || !self->Running()) return 1;
    st.frame.wait_budget = ticks;
    st.frame.wait_ticks = 0;
    st.frame.wait_result = 1;
    // The part of the stretch already counted goes to elapsed; each waiting
    // tick adds its own, and the rest of the stretch follows the wait.
    st.frame.saved_countdown = k.Code16(idb::kCountdown);
    st.elapsed += static_cast<uint32_t>(st.stretch - st.frame.saved_countdown);
    st.stretch = 1;
    k.SetCode16(idb::kCountdown, 1);
    k.SetCode8(idb::kDosRequest, static_cast<uint8_t>(k.Code8(idb::kDosRequest) | 0x80));
    k.SetCode8(idb::kActivity,
               static_cast<uint8_t>((k.Code8(idb::kActivity) & ~st.frame.task_bit) | 0x80));
    if (st.frame.outermost != 0) ExchangeTaskVectors(k);
    self->Suspend();
    // Resumed: the state may have been reached through another path meanwhile.
    TsrState& now = k.st();
    if (now.frame.outermost != 0) ExchangeTaskVectors(k);
    k.SetCode8(idb::kActivity,
               static_cast<uint8_t>((k.Code8(idb::kActivity) & 0x7F) | now.frame.task_bit));
    k.SetCode8(idb::kDosRequest, static_cast<uint8_t>(k.Code8(idb::kDosRequest) & 0x7F));
    const int left = static_cast<int>(now.frame.saved_countdown) - now.frame.wait_ticks;
    const auto cd = static_cast<uint16_t>(std::max(1, left));
    now.stretch = cd;
    k.SetCode16(idb::kCountdown, cd);
    return now.frame.wait_result;
}

// Reached from the tick and from the idle interrupt, so it may be called when there is nothing to
// resume or when the fiber is already running; both are ignored. The result becomes the return
// value of dos_busy.
void resume_waiting(const Kernel& k, uint16_t result) {
    if ((k.Code8(idb::kActivity) & act::kWaitsForDos) == 0 || !k.host->fiber) return;
    if (k.host->fiber->Running()) return;
    k.st().frame.wait_result = result;
    RunFiber(k);
}

}  // namespace embertsr
