// The run-time library as the programs call it: delay, sound, keyboard, random
// numbers, time, buffered file streams on DOS paths, the heap and exit. Built on
// the Machine's dos, bios and speaker; knows nothing of hosts.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace platform {
class Machine;

// Thrown by exit/terminate and caught by the program runner: unwinds the
// program's stack and carries its exit code.
struct ProgramExit {
    int code;
};

struct DosFile;  // an open stream

class Runtime {
  public:
    static constexpr int kRandMax = 0x7FFF;
    static constexpr int kEof = -1;
    enum { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

    explicit Runtime(Machine& m);
    ~Runtime();

    void delay(unsigned ms);
    void sound(unsigned hz);
    void nosound();
    int kbhit();
    int getch();  // an extended key comes as 0, then its scan code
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
    int fflush(DosFile* f);
    int remove(const char* dosPath);
    int rename(const char* from, const char* to);

    // Heap. Tests can make allocations fail.
    void* malloc(size_t n);
    void free(void* p);
    void FailAllocationsAfter(long n);  // n more succeed, then all fail; -1: never fail

    [[noreturn]] void exit(int code);

  private:
    Machine& m_;
};
}  // namespace platform
