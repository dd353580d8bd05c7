// DOS's register interface: int 21h decoded onto the Dos member functions,
// with the strings, buffers and the disk transfer area in the caller's memory.
// Errors come back as DOS gives them, AX the code with carry set.
#include <algorithm>
#include <vector>

#include "platform/core/bus.h"
#include "platform/dos/dos_internal.h"

namespace platform {

namespace {
// 43 is 30 bytes of fixed fields plus a 13-byte name field: 12 characters for an 8.3 name and its
// terminating zero.
constexpr size_t kDtaSize = 43;
constexpr uint8_t kReplaceExisting = 0x01;  // AL of function 56h
// Touches carry alone. AX and the rest keep the caller's values until a handler stores its result.
void Succeed(Regs& r) {
    r.set_carry(false);
}
void Fail(Regs& r, DosError e) {
    r.ax = static_cast<uint16_t>(e);
    r.set_carry(true);
}
// Sets the flags but leaves the value to the caller, because each function returns it in a
// different register. The bool tells the handler whether there is a value to store; on failure AX
// already holds the error code and must not be overwritten.
template <class T>
bool Check(Regs& r, const DosResult<T>& res) {
    if (!res.ok()) {
        Fail(r, res.error);
        return false;
    }
    Succeed(r);
    return true;
}
bool Check(Regs& r, DosError e) {
    if (e != DosError::kNone) {
        Fail(r, e);
        return false;
    }
    Succeed(r);
    return true;
}
}  // namespace

// Returns the characters before the first zero byte, at most 255 of them. The offset is cut to 16
// bits, so a string starting at FFFFh goes on at offset 0 of the same segment, as on the
// processor.
std::string Dos::ReadString(uint16_t seg, uint16_t off) const {
    std::string s;
    for (uint16_t i = 0; i < 256; ++i) {
        auto c = static_cast<char>(mem_.Read8(seg, static_cast<uint16_t>(off + i)));
        if (c == '\0') return s;
        s += c;
    }
    return std::string(256, 'X');  // unterminated: longer than any path, refused
}

// Writes size() + 1 bytes with no limit of its own, so the caller's buffer must have room for the
// terminator too.
void Dos::WriteString(uint16_t seg, uint16_t off, std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        bus_.Write8(seg, static_cast<uint16_t>(off + i), static_cast<uint8_t>(s[i]));
    }
    bus_.Write8(seg, static_cast<uint16_t>(off + s.size()), 0);
}

// Serves AH 01h to 0Ch. These functions report through AL, the zero flag or memory and leave carry
// as it was. Int21 comes here before its general break check, so the handlers that need CheckBreak
// call it themselves.
void Dos::Int21Console(Regs& r) {
    switch (r.ah()) {
        case 0x01: {
            uint8_t c = ReadKey(true);
            // A zero announces an extended key, whose scan code the program fetches with another
            // call; there is no character to echo.
            if (c != 0) ConsoleWrite(std::string(1, static_cast<char>(c)));
            r.set_al(c);
            return;
        }
        case 0x02:
            CheckBreak();
            ConsoleWrite(std::string(1, static_cast<char>(r.dl())));
            r.set_al(r.dl());
            return;
        case 0x06:
            // DL FFh asks for input, so this function cannot print character FFh.
            if (r.dl() != 0xFF) {
                ConsoleWrite(std::string(1, static_cast<char>(r.dl())));
                r.set_al(r.dl());
                return;
            }
            {
                // Programs poll this function in a loop, so each poll gives the rest of the
                // machine a turn.
                bus_.Yield();
                Regs peek;
                peek.set_ah(0x01);
                // Preset to "no key", so that an int 16h handler that leaves the flag alone does
                // not report one.
                peek.set_zero(true);
                // The second half of an extended key is held in this object and not in the BIOS
                // buffer, so it counts as ready without asking. The peek uses its own registers to
                // keep the caller's intact.
                if (!pendingScan_) bus_.Int(0x16, peek);
                bool ready = pendingScan_.has_value() || !peek.zero();
                r.set_zero(!ready);
                // ReadKey is called only once something is known to be there; otherwise the poll
                // answers AL 0 with the zero flag set.
                r.set_al(ready ? ReadKey(false) : 0);
            }
            return;
        case 0x07:
        case 0x08:
            r.set_al(ReadKey(r.ah() == 0x08));
            return;
        case 0x09: {
            CheckBreak();
            std::string s;
            // Without a '$' the loop ends after 65535 characters. The bound stays below 10000h
            // because a 16-bit counter would never reach that.
            for (uint16_t i = 0; i < 0xFFFF; ++i) {
                auto c = static_cast<char>(mem_.Read8(r.ds, static_cast<uint16_t>(r.dx + i)));
                if (c == '$') break;
                s += c;
            }
            ConsoleWrite(s);
            r.set_al('$');
            return;
        }
        case 0x0A: {
            // DS:DX: the capacity, the count read, then the characters and a CR.
            uint8_t capacity = mem_.Read8(r.ds, r.dx);
            std::string line = ReadLine(capacity);
            if (capacity == 0) return;
            // The count leaves out the CR that is stored after the text: "DIR" gives count 3, then
            // D, I, R, 0Dh. The loop has no bound but the line's length, so it relies on ReadLine
            // keeping to the capacity it was given.
            bus_.Write8(r.ds, static_cast<uint16_t>(r.dx + 1), static_cast<uint8_t>(line.size()));
            line += '\r';
            for (size_t i = 0; i < line.size(); ++i) {
                bus_.Write8(r.ds, static_cast<uint16_t>(r.dx + 2 + i),
                            static_cast<uint8_t>(line[i]));
            }
            return;
        }
        case 0x0B:
            r.set_al(KeyAvailable() ? 0xFF : 0x00);
            return;
        case 0x0C: {
            // Typed-ahead keys are dropped first, so the input function chosen by AL sees only
            // later ones. Any AL other than the five tested just flushes.
            FlushKeyboard();
            uint8_t then = r.al();
            if (then == 0x01 || then == 0x06 || then == 0x07 || then == 0x08) {
                // Int21Console dispatches on AH, so the chosen function must go there. 0Ch is not
                // accepted as a choice, which keeps the recursion one level deep.
                r.set_ah(then);
                Int21Console(r);
            } else if (then == 0x0A) {
                r.set_ah(then);
                Int21Console(r);
            }
            return;
        }
        default:
            bus_.Unmodelled("int 21h function " + Hex(r.ah()) + " (aux/printer)");
            return;
    }
}

// Int21 passes on just the functions whose DS:DX is a path, which is why it can be read before the
// switch. A new case here also needs its label in Int21's list.
void Dos::Int21Files(Regs& r) {
    std::string path = ReadString(r.ds, r.dx);
    switch (r.ah()) {
        case 0x39:
            Check(r, MakeDir(path));
            return;
        case 0x3A:
            Check(r, RemoveDir(path));
            return;
        case 0x3B:
            Check(r, ChangeDir(path));
            return;
        case 0x3C: {
            auto res = Create(path, static_cast<uint8_t>(r.cx));
            if (Check(r, res)) r.ax = res.value;
            return;
        }
        case 0x3D: {
            auto res = Open(path, static_cast<Access>(r.al() & 0x07));
            if (Check(r, res)) r.ax = res.value;
            return;
        }
        case 0x41:
            Check(r, Delete(path));
            return;
        case 0x43:
            if (r.al() == 0x00) {
                auto res = GetAttributes(path);
                if (Check(r, res)) r.cx = res.value;
            } else if (r.al() == 0x01) {
                Check(r, SetAttributes(path, static_cast<uint8_t>(r.cx)));
            } else {
                Fail(r, DosError::kInvalidFunction);
            }
            return;
        case 0x4E: {
            auto res = FindFirst(path, static_cast<uint8_t>(r.cx));
            // The match goes to memory, not to registers. FindNext (4Fh) takes no path and is
            // therefore handled in Int21.
            if (Check(r, res)) WriteDta(res.value);
            return;
        }
        case 0x56:
            // AL 01h, this PC's own: an existing target is replaced in one step.
            Check(r, r.al() == kReplaceExisting ? ReplaceFile(path, ReadString(r.es, r.di))
                                                : Rename(path, ReadString(r.es, r.di)));
            return;
        default:
            return;
    }
}

// Lays out a match as DOS does, low byte first, and copies all 43 bytes to the program's transfer
// area.
void Dos::WriteDta(const DosDirEntry& e) {
    // Bytes 0-20 would hold the search state; the search lives in this object.
    std::vector<uint8_t> dta(kDtaSize, 0);
    dta[21] = e.attributes;
    dta[22] = static_cast<uint8_t>(e.time);
    dta[23] = static_cast<uint8_t>(e.time >> 8);
    dta[24] = static_cast<uint8_t>(e.date);
    dta[25] = static_cast<uint8_t>(e.date >> 8);
    // A size of 00012345h is stored as 45h 23h 01h 00h.
    for (int i = 0; i < 4; ++i) dta[26 + i] = static_cast<uint8_t>(e.size >> (8 * i));
    // Stopping at 12 characters leaves byte 42 zero, so even "FILENAME.TXT" stays terminated.
    for (size_t i = 0; i < e.name.size() && i < 12; ++i) {
        dta[30 + i] = static_cast<uint8_t>(e.name[i]);
    }
    // Looked up for each match, so a program that moves its DTA between FindFirst and FindNext
    // gets the next match at the new address.
    FarPtr at = Dta();
    for (size_t i = 0; i < kDtaSize; ++i) {
        bus_.Write8(at.seg, static_cast<uint16_t>(at.off + i), dta[i]);
    }
}

void Dos::Int21(Regs& r) {
    // InDOS counts the calls in progress, also when one ends the program.
    struct InDosGuard {
        Memory& mem;
        explicit InDosGuard(Memory& m) : mem(m) { Step(1); }
        ~InDosGuard() { Step(-1); }
        void Step(int d) {
            constexpr uint16_t at = dosmem::kSda + dosmem::kSdaInDos;
            // Adding to the byte, rather than storing 1 and 0, lets calls nest: one made while
            // another is in progress raises it to 2, and its end brings it back to 1.
            mem.Write8(dosmem::kDataSegment, at,
                       static_cast<uint8_t>(mem.Read8(dosmem::kDataSegment, at) + d));
        }
    } guard(mem_);
    uint8_t fn = r.ah();
    // Numbers past the last function get AL 0 and an unchanged carry, unlike gaps within the
    // range, which reach the default case and fail with an error.
    if (fn > kLastFunction) {
        r.set_al(0);
        return;
    }
    if (fn >= 0x01 && fn <= 0x0C) {
        Int21Console(r);
        return;
    }
    if (BreakChecking()) CheckBreak();
    switch (fn) {
        case 0x00:
            // Must not return: control would run into the next case. The same holds for the calls
            // under 4Ch and 31h.
            Terminate(0);
        case 0x0D:  // disk reset: nothing is cached
            return;
        case 0x0E:
            r.set_al(5);  // drives A: to E: exist as letters
            return;
        case 0x19:
            r.set_al(2);  // C:
            return;
        case 0x1A:
            SetDta(FarPtr{r.ds, r.dx});
            return;
        case 0x29:
            ParseFileName(r);
            return;
        case 0x2F: {
            FarPtr dta = Dta();
            r.es = dta.seg;
            r.bx = dta.off;
            return;
        }
        case 0x25:
            bus_.SetVector(r.al(), FarPtr{r.ds, r.dx});
            return;
        case 0x35: {
            FarPtr v = bus_.GetVector(r.al());
            r.es = v.seg;
            r.bx = v.off;
            return;
        }
        case 0x2A: {
            Date d = GetDate();
            r.cx = d.year;
            r.set_dh(d.month);
            r.set_dl(d.day);
            r.set_al(d.weekday);
            return;
        }
        case 0x2C: {
            Time t = GetTime();
            r.set_ch(t.hour);
            r.set_cl(t.minute);
            r.set_dh(t.second);
            r.set_dl(t.hundredths);
            return;
        }
        case 0x2B:
        case 0x2D:
            bus_.Unmodelled("setting the DOS date or time");
            r.set_al(0xFF);
            return;
        case 0x30:
            r.set_al(kMajorVersion);
            r.set_ah(kMinorVersion);
            r.bx = 0xFF00;  // OEM FFh, no serial number
            r.cx = 0;
            return;
        case 0x33:
            switch (r.al()) {
                case 0x00:
                    r.set_dl(BreakChecking() ? 1 : 0);
                    return;
                case 0x01:
                    SetBreakChecking((r.dl() & 1) != 0);
                    return;
                case 0x02: {
                    // The old state is read first because DL carries the new state in and the old
                    // one out.
                    bool old = BreakChecking();
                    SetBreakChecking((r.dl() & 1) != 0);
                    r.set_dl(old ? 1 : 0);
                    return;
                }
                case 0x05:
                    r.set_dl(3);  // booted from C:
                    return;
                case 0x06:
                    r.set_bl(kMajorVersion);
                    r.set_bh(kMinorVersion);
                    r.dx = 0;
                    return;
                default:
                    r.set_al(0xFF);
                    return;
            }
        case 0x39:
        case 0x3A:
        case 0x3B:
        case 0x3C:
        case 0x3D:
        case 0x41:
        case 0x43:
        case 0x4E:
        case 0x56:
            Int21Files(r);
            return;
        case 0x3E:
            Check(r, Close(r.bx));
            return;
        case 0x3F: {
            // Data passes through a local buffer, so a failed read leaves the program's memory
            // untouched and a short one changes only the bytes actually read.
            std::vector<uint8_t> buf(r.cx);
            auto res = Read(r.bx, buf.data(), r.cx);
            if (!Check(r, res)) return;
            for (uint16_t i = 0; i < res.value; ++i) {
                // With DX FFF0h and 20h bytes read, the last 16 land at DS:0000.
                bus_.Write8(r.ds, static_cast<uint16_t>(r.dx + i), buf[i]);
            }
            r.ax = res.value;
            return;
        }
        case 0x40: {
            std::vector<uint8_t> buf(r.cx);
            for (uint16_t i = 0; i < r.cx; ++i) {
                buf[i] = bus_.Read8(r.ds, static_cast<uint16_t>(r.dx + i));
            }
            auto res = Write(r.bx, buf.data(), r.cx);
            if (Check(r, res)) r.ax = res.value;
            return;
        }
        case 0x42: {
            // CX:DX is one signed number: FFFFh:FFF0h is -16, a move backwards. It is put together
            // unsigned so that the shift cannot overflow a signed type.
            auto offset = static_cast<int32_t>((static_cast<uint32_t>(r.cx) << 16) | r.dx);
            if (r.al() > 2) {
                Fail(r, DosError::kInvalidFunction);
                return;
            }
            auto res = Seek(r.bx, offset, static_cast<SeekFrom>(r.al()));
            if (!Check(r, res)) return;
            // The new position returns in DX:AX; 00012345h gives DX 1 and AX 2345h.
            r.ax = static_cast<uint16_t>(res.value);
            r.dx = static_cast<uint16_t>(res.value >> 16);
            return;
        }
        case 0x44:
            if (r.al() == 0x00) {
                auto res = DeviceInfo(r.bx);
                if (Check(r, res)) r.dx = res.value;
            } else if (r.al() == 0x01) {
                Check(r, DeviceInfo(r.bx));  // raw/cooked: nothing to change here
            } else if (r.al() == 0x06) {
                auto res = InputStatus(r.bx);
                if (Check(r, res)) r.set_al(res.value);
            } else {
                bus_.Unmodelled("int 21h function 44h subfunction " + Hex(r.al()));
                Fail(r, DosError::kInvalidFunction);
            }
            return;
        case 0x45: {
            auto res = Duplicate(r.bx);
            if (Check(r, res)) r.ax = res.value;
            return;
        }
        case 0x46:
            Check(r, ForceDuplicate(r.bx, r.cx));
            return;
        case 0x47: {
            // 0 means the current drive, which is C: here, and 3 names C: itself.
            if (r.dl() != 0 && r.dl() != 3) {
                Fail(r, DosError::kInvalidDrive);
                return;
            }
            if (!HasDriveC()) {
                Fail(r, DosError::kInvalidDrive);
                return;
            }
            WriteString(r.ds, r.si, CurrentDir());
            Succeed(r);
            return;
        }
        case 0x48: {
            auto res = Allocate(r.bx);
            if (Check(r, res)) {
                r.ax = res.value;
            } else if (res.error == DosError::kInsufficientMemory) {
                // On this error the value is not a segment but the largest free block in
                // paragraphs. Programs ask for FFFFh paragraphs just to learn it. With a broken
                // chain BX stays as it was.
                r.bx = res.value;
            }
            return;
        }
        case 0x49:
            Check(r, FreeMemory(r.es));
            return;
        case 0x4A: {
            auto res = Resize(r.es, r.bx);
            // Success changes no register but the flags; when memory is short, BX tells the most
            // the block can have.
            if (!Check(r, res) && res.error == DosError::kInsufficientMemory) r.bx = res.value;
            return;
        }
        case 0x4B: {
            if (r.al() != 0x00) {
                bus_.Unmodelled("int 21h function 4Bh subfunction " + Hex(r.al()));
                Fail(r, DosError::kInvalidFunction);
                return;
            }
            ExecParams params;
            Memory& mem = mem_;
            // The parameter block at ES:BX holds the environment segment, then far pointers to the
            // command tail (+2) and the two FCBs (+6 and +10). All of it is copied before Exec,
            // since the child may overwrite that memory.
            params.environment = mem.Read16(r.es, r.bx);
            FarPtr tail{mem.Read16(r.es, static_cast<uint16_t>(r.bx + 4)),
                        mem.Read16(r.es, static_cast<uint16_t>(r.bx + 2))};
            // The PSP has 128 bytes for the tail: the count, up to 126 characters and a CR.
            uint8_t length = std::min<uint8_t>(mem.Read8(tail.seg, tail.off), 126);
            for (uint16_t i = 0; i < length; ++i) {
                params.tail +=
                    static_cast<char>(mem.Read8(tail.seg, static_cast<uint16_t>(tail.off + 1 + i)));
            }
            params.fcbs = true;
            for (uint16_t k = 0; k < 2; ++k) {
                auto at = static_cast<uint16_t>(r.bx + 6 + 4 * k);
                FarPtr fcb{mem.Read16(r.es, static_cast<uint16_t>(at + 2)), mem.Read16(r.es, at)};
                auto& into = k == 0 ? params.fcb1 : params.fcb2;
                // 16 bytes is the distance between the two FCB areas in a PSP, at 5Ch and 6Ch.
                for (uint16_t i = 0; i < 16; ++i) {
                    into[i] = mem.Read8(fcb.seg, static_cast<uint16_t>(fcb.off + i));
                }
            }
            // The parent gets its registers back as they were at the call, whatever ran meanwhile.
            // Check comes after the restore, or its carry and error code would be lost.
            Regs saved = r;
            DosError e = Exec(ReadString(r.ds, r.dx), params);
            r = saved;
            Check(r, e);
            return;
        }
        case 0x4C:
            Terminate(r.al());
        case 0x4D:
            r.ax = ReturnCode();
            return;
        case 0x31:
            StayResident(r.al(), r.dx);
        case 0x50:
            // Also decides who owns memory from now on: Allocate marks new blocks with the current
            // PSP.
            SetCurrentPsp(r.bx);
            return;
        case 0x51:
        case 0x62:
            r.bx = CurrentPsp();
            return;
        case 0x52:
            r.es = dosmem::kDataSegment;
            // The segment of the first memory control block lies just before this address, at
            // ES:BX-2.
            r.bx = dosmem::kListOfLists;
            return;
        case 0x34:
            r.es = dosmem::kDataSegment;
            // The very byte InDosGuard counts in. Resident programs keep this address and poll it
            // to see whether DOS is busy.
            r.bx = dosmem::kSda + dosmem::kSdaInDos;
            return;
        case 0x5D:
            if (r.al() == 0x06) {
                r.ds = dosmem::kDataSegment;
                r.si = dosmem::kSda;
                // CX is the size of the area to swap while DOS is busy, DX the part to swap in any
                // case.
                r.cx = dosmem::kSdaSize;
                r.dx = dosmem::kSdaAlwaysSize;
                Succeed(r);
            } else {
                bus_.Unmodelled("int 21h function 5Dh subfunction " + Hex(r.al()));
                Fail(r, DosError::kInvalidFunction);
            }
            return;
        case 0x4F: {
            auto res = FindNext();
            if (Check(r, res)) WriteDta(res.value);
            return;
        }
        default:
            bus_.Unmodelled("int 21h function " + Hex(fn));
            Fail(r, DosError::kInvalidFunction);
            return;
    }
}

}  // namespace platform
