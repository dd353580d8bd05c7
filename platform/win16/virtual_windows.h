// The Windows calls on the virtual PC: a Windows directory on drive C:,
// private profile strings in INI files on the drive, a module table, a list of
// top-level windows and the message boxes shown, which tests and the DOS
// machine fill and read; WinExec runs a DOS program registered with the
// machine's DOS. The environment and file test are the running DOS process's.
// It stands on DOS and the memory and knows no other unit.
//
// WinExec's program search, for a name without a directory: the current
// directory, the Windows directory, its SYSTEM subdirectory, then each PATH
// entry in order; a name without an extension gets ".EXE". The file must be on
// the drive and its name registered with DOS (else error 11). The virtual PC
// has one thread of control, so the program runs to its end inside the call
// (as a module in the table while it runs) and the call returns afterwards.
#pragma once

#include <string>
#include <vector>

#include "platform/win16/win16.h"

namespace platform {
class Dos;
class Memory;
}  // namespace platform

namespace platform::win16 {

class VirtualWindows : public Windows {
  public:
    struct Module {
        Handle handle;
        std::string name;      // upper case: "NOTEPAD"
        std::string fileName;  // its program file, upper case: "C:\WINDOWS\NOTEPAD.EXE"
        int usage;
    };
    struct Window {
        Handle handle;
        std::string className;
        std::string title;
        bool visible;
    };
    struct Message {
        std::string text;
        std::string caption;
        uint16_t style;
    };
    struct Started {
        std::string path;  // the program's full DOS path
        std::string tail;  // its command tail, leading blank included
        int exitCode;
    };

    // windowsDir: a full DOS path without a trailing backslash.
    VirtualWindows(Memory& memory, Dos& dos, std::string windowsDir = "C:\\WINDOWS");

    // What tests and the machine fill in. A module's name and file name are
    // upper-cased; a window is created hidden or shown, and may be active.
    Handle AddModule(std::string name, std::string fileName, int usage = 1);
    void RemoveModule(Handle module);
    Handle AddWindow(std::string className, std::string title, bool visible = true);
    void RemoveWindow(Handle window);
    void SetActiveWindow(Handle window) { active_ = window; }
    Handle ActiveWindow() const { return active_; }

    const std::vector<Module>& Modules() const { return modules_; }
    const std::vector<Message>& Messages() const { return messages_; }
    const std::vector<Started>& StartedPrograms() const { return started_; }
    const std::string& WindowsDirectory() const { return windowsDir_; }

    uint16_t GetWindowsDirectory(char* buf, uint16_t size) override;
    int GetPrivateProfileString(const char* app, const char* key, const char* def, char* buf,
                                int size, const char* file) override;
    bool WritePrivateProfileString(const char* app, const char* key, const char* value,
                                   const char* file) override;
    uint16_t WinExec(const char* cmdLine, uint16_t show) override;
    Handle GetModuleHandle(const char* name) override;
    int GetModuleUsage(Handle module) override;
    Handle FindWindow(const char* className, const char* title) override;
    int MessageBox(Handle owner, const char* text, const char* caption, uint16_t style) override;
    bool FileExists(const char* path) override;
    const char* GetEnv(const char* name) override;

  private:
    std::string ProfilePath(const char* file) const;
    std::string FullPath(const std::string& path) const;
    // The full path of the program file the search finds, or the WinExec error.
    uint16_t Search(const std::string& program, std::string* found);

    Memory& mem_;
    Dos& dos_;
    std::string windowsDir_;
    std::vector<Module> modules_;
    std::vector<Window> windows_;
    std::vector<Message> messages_;
    std::vector<Started> started_;
    Handle nextHandle_ = 0x0100;
    Handle active_ = 0;
    std::string env_;
};

}  // namespace platform::win16
