// The run-time library as the programs call it: delay, sound, keyboard, random
// numbers, time, buffered file streams on DOS paths, formatted console output,
// the heap and exit. It sits on the bus with the memory and the clock and asks
// DOS which program runs; it reaches the speaker through its ports and knows
// nothing of hosts or of the other units. Every process has its own copy of the library's state
// (streams, heap, rand seed), as every program links its own library.
//
// The library reaches DOS as a compiled program does, through the int 21h
// vector, so a resident program's hook sees its calls. Paths and data pass
// through the library's data area, the first kDataParagraphs of the program's
// block after its image; a program whose block lacks that room gets error 8
// from every such call.
//
// The heap lives in DOS memory: from the end of the library's data area to the
// end of the program's block, so a full block fails the allocation and the
// bytes a program keeps on its heap are in its block. The primary shell's
// library (code the host runs without exec) has little room in its block and
// takes more from DOS (function 48h) as it needs it. Each allocation has a
// paragraph header in front of it; its address is a host pointer into the
// machine's memory, paragraph-aligned.
//
// Streams sit on DOS file handles with a 512-byte buffer. Text mode (the
// default) writes '\n' as CR LF, reads CR LF as '\n' (a lone CR stays) and
// reads the first Ctrl-Z (1Ah) as the end of the file; binary mode passes bytes
// unchanged. Opening a text file for appending drops a Ctrl-Z at its end.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"

namespace platform {
class Bus;
class Clock;
class Memory;

struct DosFile;  // an open stream

class Runtime {
  public:
    static constexpr int kRandMax = 0x7FFF;
    // The library's data area: two path buffers and a transfer buffer.
    static constexpr uint16_t kPathBytes = 128;
    static constexpr uint16_t kTransferBytes = 512;
    static constexpr uint16_t kDataParagraphs = (2 * kPathBytes + kTransferBytes) / 16;
    static constexpr int kEof = -1;
    enum { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

    Runtime(Bus& bus, Memory& memory, const Clock& clock, Dos& dos);
    ~Runtime();
    // Flushes and closes the running program's streams (the machine does it as it goes).
    void CloseStreams() { CloseAll(); }
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void delay(unsigned ms);
    void sound(unsigned hz);
    void nosound();
    // A key is waiting (DOS function 0Bh): checks for Ctrl-C / Ctrl-Break, as
    // DOS console input does, and gives the host a turn, so a polling loop ends.
    int kbhit();
    int getch();  // an extended key comes as 0, then its scan code; no echo
    int rand();   // 0 .. kRandMax
    void srand(unsigned seed);
    int32_t time(int32_t* out);  // seconds since 1970-01-01

    // Streams. mode as the C library: "r", "w", "a", "r+", "w+", "a+", with "t"
    // (default, CR LF on disk) or "b".
    DosFile* fopen(const char* dosPath, const char* mode);
    int fclose(DosFile* f);
    char* fgets(char* buf, int size, DosFile* f);
    int fputs(const char* s, DosFile* f);
    int fprintf(DosFile* f, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    int vfprintf(DosFile* f, const char* fmt, va_list ap);
    int fgetc(DosFile* f);
    int fputc(int c, DosFile* f);
    size_t fread(void* buf, size_t size, size_t n, DosFile* f);
    size_t fwrite(const void* buf, size_t size, size_t n, DosFile* f);
    int fseek(DosFile* f, long off, int whence);
    long ftell(DosFile* f);
    int feof(DosFile* f);
    int ferror(DosFile* f);
    int fflush(DosFile* f);  // nullptr: every stream
    int remove(const char* dosPath);
    // access(): 0 when the path exists (mode 0) or exists and may be written
    // (mode 2: neither read-only nor a directory), else -1.
    int access(const char* dosPath, int mode);
    // DOS rename: refuses an existing target (-1), as DOS does.
    int rename(const char* from, const char* to);
    // Puts `from` in the place of `to` in one step, replacing an existing file
    // atomically; -1 on failure. Not a C-library call: a service of this PC for
    // code that rewrites a file and must never leave it missing.
    int replace(const char* from, const char* to);
    int OpenStreams() const { return static_cast<int>(S().streams.size()); }

    // Console output (standard output, DOS handle 1), text mode.
    int printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    int vprintf(const char* fmt, va_list ap);
    int puts(const char* s);

    // Heap. Tests can make allocations fail, and see what is still allocated.
    void* malloc(size_t n);
    void* calloc(size_t n, size_t size);
    void free(void* p);
    void FailAllocationsAfter(long n);  // n more succeed, then all fail; -1: never fail
    // A ceiling on the bytes allocated at once (0: none), like the memory a DOS
    // program has left below 640 KiB.
    void SetHeapLimit(size_t bytes) { S().heapLimit = bytes; }
    size_t BlocksInUse() const { return S().blocks.size(); }
    size_t BytesInUse() const { return S().bytesInUse; }

    // A process ended: its streams are flushed and closed (unless DOS closed
    // their handles already) and its heap goes. A resident one keeps both.
    void ProcessEnded(uint16_t psp);

    // Object allocation for program code that follows "constructors allocate,
    // the caller checks for failure": nullptr when the heap refuses.
    template <class T, class... A>
    T* New(A&&... args) {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        void* p = malloc(sizeof(T));
        if (p == nullptr) return nullptr;
        try {
            return ::new (p) T(std::forward<A>(args)...);
        } catch (...) {
            free(p);  // e.g. a constructor that ended the program
            throw;
        }
    }
    template <class T>
    void Delete(T* p) {
        if (p == nullptr) return;
        void* block = p;
        if constexpr (std::is_polymorphic_v<T>) block = dynamic_cast<void*>(p);
        p->~T();
        free(block);
    }

    // Flushes and closes every stream, then ends the program with code & 0xFF
    // (DOS keeps the low byte) by throwing ProgramExit.
    [[noreturn]] void exit(int code);

  private:
    // DOS calls through int 21h.
    std::optional<uint16_t> DataSegment() const;
    bool PutPath(const char* path, uint16_t at) const;
    DosResult<uint16_t> CallOpen(const char* path, Dos::Access access);
    DosResult<uint16_t> CallCreate(const char* path);
    DosError CallClose(uint16_t handle);
    DosResult<uint16_t> CallRead(uint16_t handle, void* buf, uint16_t n);
    DosResult<uint16_t> CallWrite(uint16_t handle, const void* buf, uint16_t n);
    DosResult<uint32_t> CallSeek(uint16_t handle, int32_t offset, Dos::SeekFrom from);
    DosError CallDelete(const char* path);
    DosResult<uint8_t> CallAttributes(const char* path);
    // Function 56h; with overwrite, AL 01h: an existing target is replaced in one step.
    DosError CallRename(const char* from, const char* to, bool overwrite = false);

    int Fill(DosFile* f);
    int RawGet(DosFile* f);
    int RawPeek(DosFile* f);
    int RawPut(DosFile* f, uint8_t c);
    int Flush(DosFile* f);
    int PutText(DosFile* f, const char* s, size_t n);
    int PutConsole(const char* s, size_t n);
    void CloseAll();

    // What belongs to one process's copy of the library.
    struct State {
        State() = default;
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        uint32_t seed = 1;
        std::vector<std::unique_ptr<DosFile>> streams;
        std::unordered_map<void*, size_t> blocks;  // what the heap handed out, by address
        std::vector<uint16_t> arenas;              // heap areas: first paragraph of each
        bool heapReady = false;
        size_t bytesInUse = 0;
        size_t heapLimit = 0;
        long failAfter = -1;
    };
    // The state of the program whose code runs.
    State& S() const;

    // The heap's areas in DOS memory.
    void PrepareHeap(State& st);
    uint32_t ArenaEnd(const State& st, size_t arena) const;
    void* AllocateIn(uint32_t begin, uint32_t end, uint32_t bytes);
    bool AddArena(State& st, uint32_t bytes);

    Bus& bus_;
    Memory& mem_;
    const Clock& clock_;
    Dos& dos_;
    mutable std::unordered_map<uint16_t, std::unique_ptr<State>> states_;  // by PSP
};
}  // namespace platform
