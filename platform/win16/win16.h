// The KERNEL and USER calls of a Windows 3.x program, and the two run-time
// library services that such a program gets from DOS (the file-existence test
// and the environment), as one interface. A program written against it runs
// on either back end: the virtual Windows on the virtual PC
// (platform/win16/virtual_windows.h) or the Linux desktop
// (platform/host/desktop_windows.h). The calls keep the Windows forms: C
// strings in, results in caller buffers cut to their size and counted, 16-bit
// handles where 0 means none, and WinExec results below 32 for errors.
#pragma once

#include <cstdint>

namespace platform::win16 {

using Handle = uint16_t;  // a module, instance or window; 0: none

// Show states of WinExec.
constexpr uint16_t kSwShowNa = 8;  // shown, not activated

// MessageBox styles and results.
constexpr uint16_t kMbOk = 0x0000;
constexpr uint16_t kMbIconExclamation = 0x0030;
constexpr int kIdOk = 1;

// WinExec results below 32.
enum WinExecError : uint16_t {
    kExecOutOfMemory = 0,
    kExecFileNotFound = 2,
    kExecPathNotFound = 3,
    kExecInsufficientMemory = 8,
    kExecInvalidFormat = 11,  // the file is there but is no program that can start
    kExecFirstSuccess = 32,
};

class Windows {
  public:
    virtual ~Windows() = default;

    // KERNEL. GetWindowsDirectory copies the directory (no trailing backslash)
    // into buf and returns its length; when it does not fit in size bytes it
    // copies nothing and returns the size needed, NUL included.
    virtual uint16_t GetWindowsDirectory(char* buf, uint16_t size) = 0;
    // Copies the value of key in section app of file (a name without a
    // directory is in the Windows directory) into buf, cut to size - 1
    // characters, and returns how many it copied. Sections and keys match
    // without regard to case; blanks around the value and one pair of
    // enclosing quotes are dropped. A missing file, section or key gives def
    // with its trailing blanks dropped.
    virtual int GetPrivateProfileString(const char* app, const char* key, const char* def,
                                        char* buf, int size, const char* file) = 0;
    // Sets key=value in section app, adding the key at the end of the section,
    // the section at the end of the file and the file when they are missing.
    // Every other line stays as it was. False when the file cannot be written.
    virtual bool WritePrivateProfileString(const char* app, const char* key, const char* value,
                                           const char* file) = 0;
    // Starts the program the command line names (its first word; the rest is
    // its command tail) and returns its instance handle, or an error below 32.
    // It does not wait for the program to end.
    virtual uint16_t WinExec(const char* cmdLine, uint16_t show) = 0;
    // The loaded module of that name (without regard to case; a name with an
    // extension is matched against the module's file name), or 0.
    virtual Handle GetModuleHandle(const char* name) = 0;
    // How many instances of the module run; 0 for no module.
    virtual int GetModuleUsage(Handle module) = 0;

    // USER. FindWindow finds a top-level window, shown or hidden, by class
    // name and title (nullptr matches any).
    virtual Handle FindWindow(const char* className, const char* title) = 0;
    virtual int MessageBox(Handle owner, const char* text, const char* caption, uint16_t style) = 0;

    // The run-time library. FileExists is access(path, 0); GetEnv reads the
    // program's environment (nullptr when the variable is not set; the text
    // stays valid until the next call).
    virtual bool FileExists(const char* path) = 0;
    virtual const char* GetEnv(const char* name) = 0;
};

}  // namespace platform::win16
