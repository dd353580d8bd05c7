// The Windows calls on the Linux desktop, for the launcher run in place of a
// screen saver: the Windows directory is a host folder (the launcher's drive
// C:), programs are the running processes in /proc, windows are the X11
// top-level windows, WinExec starts a host executable and message boxes are
// SDL's (standard error in a headless run or without a display).
//
// Paths: the launcher writes DOS paths, so backslashes are taken as slashes,
// and a path's last component matches host names without regard to case;
// NAME.EXE also finds the host executable `name`, as drive C: shows it.
// PATH is the host's, with ";" between entries as DOS writes it.
//
// Files: as on drive C:, a link is never taken for a file (not found, not
// read, not written through), and a profile file is rewritten through a new
// file created exclusively beside it and renamed over it.
//
// WinExec: the program is the part of the command line in quotes at its start
// (exactly that file), else the shortest part ending at a blank that names a
// program file; a name without a directory is looked for in the current
// directory, the Windows directory and each PATH entry. The host executable
// starts in its own folder, in a session of its own with /dev/null as its
// standard streams and nothing else of the launcher's, with "--drive FOLDER
// --" and the rest of the command line as its DOS arguments (the host options
// of every program here; "--" keeps the arguments from being read as host
// options), and is not waited for. Host options set with SetProgramHostOptions
// go before the "--".
//
// Windows on a Wayland session: the compositor's window list where it offers
// one (the title, and the application id as the class name), else the X
// server's, which holds XWayland's windows only.
//
// Modules are the processes of this user that have not ended.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/wayland_toplevels.h"
#include "platform/win16/win16.h"

namespace platform::host {

class DesktopWindows : public win16::Windows {
  public:
    // windowsDir: a host folder; headless: message boxes go to stderr.
    DesktopWindows(std::string windowsDir, bool headless);
    ~DesktopWindows() override;

    uint16_t GetWindowsDirectory(char* buf, uint16_t size) override;
    int GetPrivateProfileString(const char* app, const char* key, const char* def, char* buf,
                                int size, const char* file) override;
    bool WritePrivateProfileString(const char* app, const char* key, const char* value,
                                   const char* file) override;
    uint16_t WinExec(const char* cmdLine, uint16_t show) override;
    win16::Handle GetModuleHandle(const char* name) override;
    int GetModuleUsage(win16::Handle module) override;
    win16::Handle FindWindow(const char* className, const char* title) override;
    int MessageBox(win16::Handle owner, const char* text, const char* caption,
                   uint16_t style) override;
    bool FileExists(const char* path) override;
    const char* GetEnv(const char* name) override;

    // The host path a DOS-style path names (the last component matched as
    // above), or empty when nothing is there.
    std::string HostPath(std::string_view dosPath) const;
    // The same within the folder the path names.
    std::string FolderPath(const std::string& hostPath) const;
    // How many of this user's processes run the program of that name (case
    // ignored, any extension of the name dropped).
    static int ProcessesNamed(std::string_view name);

    // Where the installed programs are when the Windows directory is a
    // drive folder of its own (an installed launcher's ~/.config/emberfall):
    // a program file the Windows directory lacks ("EMBER.EXE") is the one in
    // this folder, and WinExec runs it with the Windows directory as its
    // drive, so it keeps its settings there and writes nothing beside itself.
    void SetInstalledProgramsFolder(std::string folder) { installed_ = std::move(folder); }

    // Host options for every program WinExec starts ("--overlay").
    void SetProgramHostOptions(std::vector<std::string> options) {
        hostOptions_ = std::move(options);
    }
    // On a Wayland session, which windows FindWindow sees, as a line of text;
    // empty elsewhere.
    std::string WindowListSource();

  private:
    struct X11;
    // The compositor's window list, once looked for; null when there is none.
    WaylandToplevels* Toplevels();
    std::string ProfilePath(const char* file) const;
    // The host executable a program name finds by the search, or empty.
    std::string FindProgram(const std::string& name) const;

    std::string windowsDir_;
    bool headless_;
    std::vector<std::string> modules_;  // names GetModuleHandle gave out, handle - 1
    std::unique_ptr<X11> x11_;
    std::unique_ptr<WaylandToplevels> toplevels_;
    bool toplevelsTried_ = false;
    int waylandFound_ = 0;  // windows the compositor's list found: their handles
    std::vector<std::string> hostOptions_;
    std::string installed_;
    std::string env_;
};

}  // namespace platform::host
