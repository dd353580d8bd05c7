// Executing programs: the registry of programs DOS can load, function 4B00h as
// a nested call that builds the child's environment, block and PSP, runs its
// entry point and then frees what it had, and the two ways out, an ordinary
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

DosError Dos::Exec(std::string_view path, const ExecParams& params) {
    const DosProgram* program = FindProgram(path);
    if (program == nullptr) return DosError::kFileNotFound;
    if (!starter_) return DosError::kBadFormat;
    const uint16_t parent = CurrentPsp();
    Memory& mem = mem_;

    // The environment: a copy of the one given, or of the parent's.
    uint16_t fromEnv =
        params.environment != 0 ? params.environment : mem.Read16(parent, psp::kEnvironment);
    std::vector<std::string> strings;
    if (fromEnv != 0) strings = EnvironmentStrings(fromEnv);
    // The program's path as its argv[0] and environment name it: the directory
    // given with a drive, and the registered name with its extension.
    std::string fullPath = dosname::Upper(path);
    size_t cut = fullPath.find_last_of("\\/:");
    fullPath = (fullPath.find(':') == std::string::npos ? std::string("C:\\")
                                                        : fullPath.substr(0, cut + 1)) +
               program->name;
    auto env = BuildEnvironment(strings, fullPath, parent);
    if (!env.ok()) return DosError::kInsufficientMemory;

    const uint32_t least =
        psp::kParagraphs + uint32_t{program->imageParagraphs} + program->needParagraphs;
    const uint32_t most =
        std::min<uint32_t>(0xFFFF, psp::kParagraphs + uint32_t{program->imageParagraphs} +
                                       std::max(program->maxParagraphs, program->needParagraphs));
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
    std::string name = program->name.substr(0, program->name.find('.'));
    SetBlockOwner(child, child, name);
    SetBlockOwner(env.value, child);
    BuildPsp(child, parent, env.value, static_cast<uint16_t>(child + want), params.tail);
    if (params.fcbs) {
        for (uint16_t i = 0; i < 16; ++i) {
            mem.Write8(child, static_cast<uint16_t>(psp::kFcb1 + i), params.fcb1[i]);
            mem.Write8(child, static_cast<uint16_t>(psp::kFcb2 + i), params.fcb2[i]);
        }
    }

    Process& parentProcess = CurrentProcess();
    parentProcess.savedDta = Dta();
    auto process = std::make_unique<Process>();
    process->psp = child;
    process->cwd = parentProcess.cwd;
    process->imageParagraphs = program->imageParagraphs;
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
        end.code = starter_(program->entry, static_cast<int>(args.size()), argv.data());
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
