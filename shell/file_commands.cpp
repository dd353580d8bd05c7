// The internal commands on files and directories: DIR, TYPE, COPY, DEL
// (ERASE), REN (RENAME), MD (MKDIR) and RD (RMDIR), each through DOS's file
// functions.
#include <cstdio>

#include "platform/pc.h"
#include "shell/shell.h"

namespace shell {

using platform::Memory;
using platform::Regs;

namespace {

// The arguments without switches ("/V", "/Y").
std::vector<std::string> Operands(std::string_view args) {
    // Words that begin with a slash are dropped wherever they stand. A switch joined to a name is
    // not split off: "A.TXT/V" stays one operand.
    std::vector<std::string> out;
    for (std::string& w : Words(args)) {
        if (w.front() != '/') out.push_back(std::move(w));
    }
    return out;
}

bool HasWildcards(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

// The backslash goes in only where one is needed: "SUB" gives "SUB\A.TXT", while "C:" gives
// "C:A.TXT" and so stays relative to the drive's current directory. An empty directory gives the
// bare name, which Copy relies on when no target is given.
std::string InDirectory(std::string dir, std::string_view name) {
    if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
    return dir + std::string(name);
}

}  // namespace

// Walks DOS's search with 4Eh and then 4Fh, reading each result from kDta. DOS's transfer area
// must already point there, and no other search may run inside the loop, as it would overwrite the
// state that 4Fh continues from.
void Shell::Dir(std::string_view args) {
    std::string pattern = args.empty() ? "*.*" : Upper(args);
    std::optional<uint8_t> a = Attributes(pattern);
    // A plain directory name lists its contents, "SUB" becoming "SUB\*.*". A plain file name stays
    // as it is and gives one line.
    if (pattern.find_first_of("*?") == std::string::npos && a && (*a & kDirectory) != 0) {
        if (pattern.back() != '\\') pattern += '\\';
        pattern += "*.*";
    }
    // The directory part as DIR names it in its header.
    std::string dir = CurrentDirectory();
    // With C:\WORK current, "SUB\*.TXT" gives "C:\WORK\SUB" in the header. A part that starts with
    // a backslash replaces the current directory instead of extending it.
    if (size_t slash = pattern.find_last_of("\\:"); slash != std::string::npos) {
        std::string_view part = std::string_view(pattern).substr(0, slash + 1);
        if (part.size() >= 2 && part[1] == ':') part.remove_prefix(2);
        if (!part.empty() && part.front() == '\\') {
            dir = "C:" + std::string(part);
        } else {
            dir += (dir.back() == '\\' ? "" : "\\") + std::string(part);
        }
        // The last backslash goes, except in "C:\", whose three characters name the root.
        if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    }
    PrintLine("");
    PrintLine(" Volume in drive C has no label");
    PrintLine(" Directory of " + dir);
    PrintLine("");
    Regs r;
    r.set_ah(0x4E);
    // The attribute mask adds subdirectories to the ordinary files; hidden and system files stay
    // out.
    r.cx = kDirectory;
    r = DosOnPath(r, pattern);
    if (r.carry()) {
        PrintLine(r.ax == kNoMoreFiles || r.ax == kFileNotFound ? "File not found"
                                                                : "Path not found");
        return;
    }
    int files = 0;
    uint32_t bytes = 0;
    Memory& mem = m_.memory;
    do {
        // Layout of DOS's search result: attribute at 21, time at 22, date at 24, size at 26, and
        // at 30 the name, at most 8.3 with its dot and closing zero, hence 13 bytes.
        uint8_t attr = mem.Read8(seg_, kDta + 21);
        uint16_t time = mem.Read16(seg_, kDta + 22);
        uint16_t date = mem.Read16(seg_, kDta + 24);
        uint32_t size = mem.Read32(platform::Linear(seg_, kDta + 26));
        std::string name = GetString(seg_, kDta + 30, 13);
        std::string stem = name;
        std::string ext;
        // A dot in first place does not split the name, so "." and ".." stay whole in the name
        // column.
        if (size_t dot = name.find('.'); dot != std::string::npos && dot > 0) {
            stem = name.substr(0, dot);
            ext = name.substr(dot + 1);
        }
        bool isDir = (attr & kDirectory) != 0;
        // DOS packs the hour above bit 11 and the minute above bit 5; the date holds years since
        // 1980 above bit 9, the month above bit 5 and the day below. Time 6D80h prints as " 1:44p"
        // and date 1E67h as "03-07-95".
        int hour = time >> 11;
        char stamp[32] = "";  // a zero date is none
        if (date != 0) {
            std::snprintf(stamp, sizeof stamp, "%02d-%02d-%02d  %2d:%02d%c", (date >> 5) & 15,
                          date & 31, ((date >> 9) + 80) % 100, hour % 12 == 0 ? 12 : hour % 12,
                          (time >> 5) & 63, hour < 12 ? 'a' : 'p');
        }
        PrintLine(Padded(stem, 8) + " " + Padded(ext, 3) + " " +
                  (isDir ? Padded("<DIR>", 10) : Padded(Grouped(size), 10, true)) + " " + stamp);
        ++files;
        if (!isDir) bytes += size;
        Regs next;
        next.set_ah(0x4F);
        r = Dos(next);
    } while (!r.carry());
    PrintLine(Padded(std::to_string(files), 9, true) + " file(s) " +
              Padded(Grouped(bytes), 14, true) + " bytes");
}

// Reads and writes share the buffer at kTransfer, which console output uses too, so nothing may be
// printed between ReadTransfer and the WriteTransfer of its bytes.
void Shell::Type(std::string_view args) {
    if (args.empty()) {
        PrintLine("Required parameter missing");
        return;
    }
    const std::optional<uint16_t> handle = OpenForReading(args);
    if (!handle) return;
    for (bool end = false; !end;) {
        const Regs r = ReadTransfer(*handle);
        if (r.carry() || r.ax == 0) break;
        uint16_t n = r.ax;
        for (uint16_t i = 0; i < n; ++i) {
            if (m_.memory.Read8(seg_, static_cast<uint16_t>(kTransfer + i)) == 0x1A) {
                // Cutting n here still lets the bytes before the mark go out with the write below.
                n = i;  // ^Z ends a text file
                end = true;
                break;
            }
        }
        WriteTransfer(1, n);
    }
    Close(*handle);
}

// COPY source [target]: the files the source names (a pattern, or all of a
// directory) into the target directory, or under the target's name (its
// pattern applied to each name); several sources into one file are joined.
void Shell::Copy(std::string_view args) {
    std::vector<std::string> ops = Operands(args);
    if (ops.empty() || ops.size() > 2) {
        PrintLine(ops.empty() ? "Required parameter missing" : "Too many parameters");
        return;
    }
    std::string source = Upper(ops[0]);
    // A directory as source means all files in it: "SUB" becomes "SUB\*.*".
    if (!HasWildcards(source) && IsDirectory(source)) source = InDirectory(source, "*.*");
    const std::string sourceDir = DirectoryPart(source);
    const std::string target = ops.size() > 1 ? Upper(ops[1]) : std::string();
    const bool intoDir = target.empty() || (!HasWildcards(target) && IsDirectory(target));
    // The names are collected before the first copy, so files that the copying creates are not
    // picked up as sources.
    const std::vector<std::string> names = Find(source, 0);
    if (names.empty()) {
        PrintLine("File not found - " + ops[0]);
        PrintLine("        0 file(s) copied");
        return;
    }
    int copied = 0;
    bool joined = false;
    for (const std::string& name : names) {
        const std::string from = sourceDir + name;
        // For A.TXT, a directory OUT gives "OUT\A.TXT", the target "*.BAK" gives "A.BAK", and a
        // plain name such as ALL.TXT is used unchanged for each source.
        std::string to = intoDir ? InDirectory(target, name)
                         : HasWildcards(target)
                             ? DirectoryPart(target) + ApplyPattern(name, BaseName(target))
                             : target;
        // Creating the target cuts it to nothing, so a file copied onto itself would lose its
        // contents. The two paths are compared as text.
        if (Upper(to) == Upper(from) || (target.empty() && sourceDir.empty())) {
            PrintLine("File cannot be copied onto itself");
            continue;
        }
        if (names.size() > 1 && !intoDir && !HasWildcards(target)) PrintLine(from);
        // The first file into a plain target name creates it and the later ones are added at its
        // end. Only the first is counted, so three files joined into one report 1 copied.
        const bool append = joined;
        if (!CopyFile(from, to, append)) break;
        joined = !intoDir && !HasWildcards(target);
        if (!append) ++copied;
    }
    PrintLine(Padded(std::to_string(copied), 9, true) + " file(s) copied");
}

// Moves the file through the transfer buffer one piece at a time. Once both handles are open, each
// way out of the loop leads to the two Close calls.
bool Shell::CopyFile(const std::string& from, const std::string& to, bool append) {
    const std::optional<uint16_t> open = OpenForReading(from);
    if (!open) return false;
    const uint16_t in = *open;
    Regs create;
    if (append) {
        // Adding needs the existing file opened for writing (3Dh, mode 1), because 3Ch would empty
        // it.
        create.ax = 0x3D01;
    } else {
        create.set_ah(0x3C);
        create.cx = 0;
    }
    create = DosOnPath(create, to);
    if (create.carry()) {
        Close(in);
        PrintLine("File creation error");
        return false;
    }
    const uint16_t out = create.ax;
    if (append) {
        Regs end;
        // Function 42h with AL 2 moves to the end of the file; without it the new bytes would
        // overwrite the start.
        end.ax = 0x4202;
        end.bx = out;
        Dos(end);
    }
    bool ok = true;
    for (;;) {
        const Regs r = ReadTransfer(in);
        if (r.carry() || r.ax == 0) {
            ok = !r.carry();
            break;
        }
        const Regs w = WriteTransfer(out, r.ax);
        // DOS reports a full disk without carry, as a count in AX smaller than the one asked for,
        // so both must be checked.
        if (w.carry() || w.ax != r.ax) {
            ok = false;
            break;
        }
    }
    Close(in);
    Close(out);
    if (!ok) PrintLine("Insufficient disk space");
    return ok;
}

// DEL pattern: the files it names (all of a directory when it names one),
// after a question when that is every file of the directory.
void Shell::Delete(std::string_view args) {
    std::vector<std::string> ops = Operands(args);
    if (ops.empty()) {
        PrintLine("Required parameter missing");
        return;
    }
    std::string pattern = Upper(ops[0]);
    if (!HasWildcards(pattern) && IsDirectory(pattern)) pattern = InDirectory(pattern, "*.*");
    const std::string base = BaseName(pattern);
    // A directory given by name has become "*.*" above and so comes to this question too. Narrower
    // patterns such as "*.TXT" are deleted without asking.
    if (base == "*.*" || base == "????????.???" || base == "*") {
        Print("All files in directory will be deleted!\r\nAre you sure (Y/N)?");
        std::string answer = Upper(Trim(ReadLine()));
        if (answer.empty() || answer.front() != 'Y') return;
    }
    uint16_t error = 0;
    // The whole list is taken before the first deletion, so the search does not run over a
    // directory that is changing.
    const std::vector<std::string> names = Find(pattern, 0, &error);
    if (names.empty()) {
        // A search that matches nothing can end with "no more files" (18), which is turned into
        // "file not found" for the message.
        DosErrorMessage(error == kNoMoreFiles ? kFileNotFound : error);
        return;
    }
    const std::string dir = DirectoryPart(pattern);
    for (const std::string& name : names) {
        Regs r;
        r.set_ah(0x41);
        r = DosOnPath(r, dir + name);
        // A file that cannot be deleted gets its message and the loop goes on with the next.
        if (r.carry()) DosErrorMessage(r.ax);
    }
}

// REN pattern name: each file the pattern names gets the new name (its
// pattern applied) in the same directory.
void Shell::Rename(std::string_view args) {
    std::vector<std::string> ops = Operands(args);
    if (ops.size() != 2) {
        PrintLine(ops.size() < 2 ? "Required parameter missing" : "Too many parameters");
        return;
    }
    const std::string source = Upper(ops[0]);
    const std::string target = Upper(ops[1]);
    // The new name must be bare, since the source's directory is put before it: "REN SUB\A.TXT
    // B.TXT" makes SUB\B.TXT.
    if (target.find_first_of("\\:") != std::string::npos) {
        PrintLine("Invalid parameter");
        return;
    }
    const std::vector<std::string> names = Find(source, 0);
    bool failed = names.empty();
    const std::string dir = DirectoryPart(source);
    for (const std::string& name : names) {
        // Function 56h takes two names at once, the old at DS:DX and the new at ES:DI. DosOnPath
        // uses kPath for the old one, so the new one needs a buffer of its own.
        PutString(kPath2, dir + ApplyPattern(name, target));
        Regs r;
        r.set_ah(0x56);
        r.es = seg_;
        r.di = kPath2;
        if (DosOnPath(r, dir + name).carry()) failed = true;
    }
    // One message covers any number of failures; the other files have still been renamed.
    if (failed) PrintLine("Duplicate file name or file not found");
}

void Shell::MakeDir(std::string_view args) {
    std::vector<std::string> ops = Operands(args);
    if (ops.empty()) {
        PrintLine("Required parameter missing");
        return;
    }
    Regs r;
    r.set_ah(0x39);
    if (DosOnPath(r, ops[0]).carry()) PrintLine("Unable to create directory");
}

void Shell::RemoveDir(std::string_view args) {
    std::vector<std::string> ops = Operands(args);
    if (ops.empty()) {
        PrintLine("Required parameter missing");
        return;
    }
    Regs r;
    r.set_ah(0x3A);
    r = DosOnPath(r, ops[0]);
    if (!r.carry()) return;
    // DOS's own error code for this case; other failures share the general message.
    constexpr uint16_t kCurrentDirectory = 16;
    PrintLine(r.ax == kCurrentDirectory ? "Attempt to remove current directory - " + ops[0]
                                        : "Invalid path, not directory,\r\nor directory not empty");
}

}  // namespace shell
