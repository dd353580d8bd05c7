// Executing programs: the registry of programs DOS can load, how a program
// file names one, function 4B00h as a nested call that builds the child's
// environment, block and PSP (its data loaded from its file), runs its entry
// point and then frees what it had, and the two ways out, an ordinary
// end (4Ch, a return from the entry point) and staying resident (31h); and the
// primary shell's int 2Eh, which runs a command line through a shell.
#include <algorithm>

#include "platform/core/bus.h"
#include "platform/dos/dos_internal.h"

namespace platform {

namespace {
constexpr uint8_t kEndNormal = 0;
constexpr uint8_t kEndResident = 3;

// The name part of a path: "C:\GAMES\EMBER.EXE" -> "EMBER.EXE".
std::string BaseName(std::string_view path) {
    size_t cut = path.find_last_of("\\/:");
    return dosname::Upper(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// The argument vector a C start-up builds from a command tail: words between
// blanks, a pair of double quotes keeping blanks in a word.
std::vector<std::string> SplitTail(std::string_view tail) {
    std::vector<std::string> out;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : tail) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) out.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) out.push_back(std::move(word));
    return out;
}
}  // namespace

void Dos::RegisterProgram(DosProgram program) {
    program.name = dosname::Upper(program.name);
    std::string key = program.name;
    programs_[key] = std::move(program);
}

const DosProgram* Dos::FindProgram(std::string_view path) const {
    std::string name = BaseName(path);
    auto it = programs_.find(name);
    if (it == programs_.end() && name.find('.') == std::string::npos) {
        for (const char* ext : {".COM", ".EXE"}) {
            it = programs_.find(name + ext);
            if (it != programs_.end()) break;
        }
    }
    return it == programs_.end() ? nullptr : &it->second;
}

uint16_t Dos::ReturnCode() const {
    return mem_.Read16(dosmem::kDataSegment, dosmem::kSda + dosmem::kSdaReturnCode);
}

std::optional<Dos::HandlerArea> Dos::RunningHandlerArea() const {
    if (running_.empty()) return std::nullopt;
    auto it = processes_.find(running_.back());
    if (it == processes_.end() || it->second->imageParagraphs == 0) return std::nullopt;
    uint32_t bytes = std::min<uint32_t>(it->second->imageParagraphs * 16u, 0xFFF0);
    return HandlerArea{static_cast<uint16_t>(it->first + psp::kParagraphs),
                       static_cast<uint16_t>(bytes)};
}

Dos::ProgramBlock Dos::RunningBlock() const {
    const uint16_t psp = RunningPsp();
    auto it = processes_.find(psp);
    const uint16_t image = it == processes_.end() ? 0 : it->second->imageParagraphs;
    const uint16_t size = mem_.Read16(static_cast<uint16_t>(psp - 1), 3);
    return ProgramBlock{psp, static_cast<uint16_t>(psp + psp::kParagraphs + image),
                        static_cast<uint16_t>(psp + size)};
}

std::string ProgramFileText(std::string_view name) {
    return std::string(kProgramFileTag) + dosname::Upper(name) + "\r\n\x1A";
}

DosError Dos::LoadProgramFile(std::string_view path, const DosProgram** program,
                              std::vector<uint8_t>* data) {
    auto opened = Open(path, Access::kRead);
    if (!opened.ok()) {
        return opened.error == DosError::kPathNotFound ? DosError::kPathNotFound
                                                       : DosError::kFileNotFound;
    }
    const uint16_t handle = opened.value;
    auto readAt = [&](uint32_t offset, uint16_t n, std::string* out) {
        out->assign(n, '\0');
        return Seek(handle, static_cast<int32_t>(offset), SeekFrom::kStart).ok() &&
               Read(handle, out->data(), n).value == n;
    };
    *program = nullptr;
    // A program file: its first line names the program.
    std::string head;
    constexpr uint16_t kHeadBytes = 64;
    readAt(0, kHeadBytes, &head);
    const std::string_view tag = kProgramFileTag;
    if (head.compare(0, tag.size(), tag) == 0) {
        const size_t end = head.find_first_of("\r\n\x1A", tag.size());
        if (end != std::string::npos)
            *program = FindProgram(head.substr(tag.size(), end - tag.size()));
    }
    // Else the program whose signature the file holds.
    std::string bytes;
    for (auto it = programs_.begin(); *program == nullptr && it != programs_.end(); ++it) {
        const DosProgram& p = it->second;
        if (p.signature.empty() || p.signature.size() > 0xFFFF) continue;
        if (readAt(p.signatureOffset, static_cast<uint16_t>(p.signature.size()), &bytes) &&
            bytes == p.signature) {
            *program = &p;
        }
    }
    DosError e = *program == nullptr ? DosError::kBadFormat : DosError::kNone;
    if (e == DosError::kNone && (*program)->dataSize > 0) {
        if (readAt((*program)->dataOffset, (*program)->dataSize, &bytes)) {
            data->assign(bytes.begin(), bytes.end());
        } else {
            e = DosError::kBadFormat;  // the file ends before its data
        }
    }
    Close(handle);
    return e;
}

DosError Dos::Exec(std::string_view path, const ExecParams& params) {
    const DosProgram* program = nullptr;
    std::vector<uint8_t> data;
    if (DosError e = LoadProgramFile(path, &program, &data); e != DosError::kNone) return e;
    // The file's full name, as its argv[0] and environment give it.
    std::string fullPath = dosname::Upper(path);
    std::replace(fullPath.begin(), fullPath.end(), '/', '\\');
    if (fullPath.size() < 2 || fullPath[1] != ':') {
        const std::string cwd = CurrentDir();
        fullPath = fullPath.front() == '\\' ? "C:" + fullPath
                                            : "C:\\" + cwd + (cwd.empty() ? "" : "\\") + fullPath;
    }
    const std::string base = BaseName(fullPath);
    return Start(*program, fullPath, base.substr(0, base.find('.')), params, data);
}

DosError Dos::ExecLoaded(std::string_view path, const ExecParams& params) {
    const DosProgram* program = FindProgram(path);
    if (program == nullptr) return DosError::kFileNotFound;
    // The directory given with a drive, and the registered name with its extension.
    std::string fullPath = dosname::Upper(path);
    size_t cut = fullPath.find_last_of("\\/:");
    fullPath = (fullPath.find(':') == std::string::npos ? std::string("C:\\")
                                                        : fullPath.substr(0, cut + 1)) +
               program->name;
    return Start(*program, fullPath, program->name.substr(0, program->name.find('.')), params, {});
}

DosError Dos::Start(const DosProgram& program, const std::string& fullPath, std::string_view name,
                    const ExecParams& params, const std::vector<uint8_t>& data) {
    if (!starter_) return DosError::kBadFormat;
    const uint16_t parent = CurrentPsp();
    Memory& mem = mem_;

    // The environment: a copy of the one given, or of the parent's.
    uint16_t fromEnv =
        params.environment != 0 ? params.environment : mem.Read16(parent, psp::kEnvironment);
    std::vector<std::string> strings;
    if (fromEnv != 0) strings = EnvironmentStrings(fromEnv);
    auto env = BuildEnvironment(strings, fullPath, parent);
    if (!env.ok()) return DosError::kInsufficientMemory;

    const uint32_t least =
        psp::kParagraphs + uint32_t{program.imageParagraphs} + program.needParagraphs;
    const uint32_t most =
        std::min<uint32_t>(0xFFFF, psp::kParagraphs + uint32_t{program.imageParagraphs} +
                                       std::max(program.maxParagraphs, program.needParagraphs));
    if (least > 0xFFFF) {
        FreeMemory(env.value);
        return DosError::kInsufficientMemory;
    }
    // The largest free block, up to the most the program takes.
    const auto largest = Allocate(0xFFFF);
    uint32_t want = most;
    if (largest.ok()) {
        FreeMemory(largest.value);
    } else if (largest.error == DosError::kInsufficientMemory) {
        want = std::clamp<uint32_t>(largest.value, least, most);
    }
    auto block = Allocate(static_cast<uint16_t>(want));
    if (!block.ok()) {
        FreeMemory(env.value);
        return block.error;
    }
    const uint16_t child = block.value;
    SetBlockOwner(child, child, name.substr(0, 8));
    SetBlockOwner(env.value, child);
    BuildPsp(child, parent, env.value, static_cast<uint16_t>(child + want), params.tail);
    if (params.fcbs) {
        for (uint16_t i = 0; i < 16; ++i) {
            mem.Write8(child, static_cast<uint16_t>(psp::kFcb1 + i), params.fcb1[i]);
            mem.Write8(child, static_cast<uint16_t>(psp::kFcb2 + i), params.fcb2[i]);
        }
    }

    // The program's data from its file, at the start of its image.
    for (size_t i = 0; i < data.size(); ++i) {
        mem.Write8(static_cast<uint16_t>(child + psp::kParagraphs + i / 16),
                   static_cast<uint16_t>(i % 16), data[i]);
    }

    Process& parentProcess = CurrentProcess();
    parentProcess.savedDta = Dta();
    auto process = std::make_unique<Process>();
    process->psp = child;
    process->cwd = parentProcess.cwd;
    process->imageParagraphs = program.imageParagraphs;
    processes_[child] = std::move(process);
    SetCurrentPsp(child);
    SetDta(FarPtr{child, psp::kTail});
    running_.push_back(child);

    // The child runs outside DOS, as after the real call's return to it.
    const uint8_t inDos = InDos();
    mem.Write8(dosmem::kDataSegment, dosmem::kSda + dosmem::kSdaInDos, 0);
    std::vector<std::string> args = SplitTail(params.tail);
    args.insert(args.begin(), fullPath);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ProgramExit end{0};
    try {
        end.code = starter_(program.entry, static_cast<int>(args.size()), argv.data());
    } catch (const ProgramExit& e) {
        end = e;
    }

    // Back in DOS: the child's library, files, memory and handlers go, unless
    // it stays resident.
    SetCurrentPsp(child);
    if (!end.resident) {
        if (processEnded_) processEnded_(child);
        CloseAllFiles();
    }
    running_.pop_back();
    for (const auto& [off, n] : {std::pair<uint16_t, uint8_t>{psp::kTerminate, 0x22},
                                 {psp::kBreak, 0x23},
                                 {psp::kCriticalError, 0x24}}) {
        bus_.SetVector(
            n, FarPtr{mem.Read16(child, static_cast<uint16_t>(off + 2)), mem.Read16(child, off)});
    }
    if (end.resident) {
        processes_.at(child)->resident = true;
        Resize(child, std::max<uint16_t>(end.paragraphs, psp::kParagraphs));
    } else {
        auto chain = MemoryChain();
        for (const MemoryBlock& b : chain.value) {
            if (b.owner == child) FreeMemory(static_cast<uint16_t>(b.mcb + 1));
        }
        processes_.erase(child);
    }
    SetCurrentPsp(parent);
    SetDta(CurrentProcess().savedDta);
    mem.Write8(dosmem::kDataSegment, dosmem::kSda + dosmem::kSdaInDos, inDos);
    mem.Write16(dosmem::kDataSegment, dosmem::kSda + dosmem::kSdaReturnCode,
                static_cast<uint16_t>((end.code & 0xFF) |
                                      ((end.resident ? kEndResident : kEndNormal) << 8)));
    return DosError::kNone;
}

void Dos::Int2E(Regs& r) {
    // The line as the shell's own buffered input gives it: a length, then the
    // characters up to the CR. The tail has room for 126 characters.
    constexpr size_t kTailRoom = 126;
    const std::string_view kOneCommand = " /C ";
    const uint8_t length = bus_.Read8(r.ds, r.si);
    std::string line;
    for (uint16_t i = 0; i < length; ++i) {
        const uint8_t ch = bus_.Read8(r.ds, static_cast<uint16_t>(r.si + 1 + i));
        if (ch == '\r') break;
        line += static_cast<char>(ch);
    }
    ExecParams params;
    params.tail = std::string(kOneCommand) + line;
    if (params.tail.size() > kTailRoom) params.tail.resize(kTailRoom);
    const DosError e = Exec("C:\\COMMAND.COM", params);
    r.ax = e == DosError::kNone ? 0x0000 : 0xFFFF;
}

}  // namespace platform
