// The program the desktop tests start as `ember`: it opens an X11 window
// titled "Emberfall test program", then writes STARTED.TXT in its current
// folder (its process id, its folder and its arguments, one a line), and
// stays until it is ended, for at most a minute.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    static const char kTitle[] = "Emberfall test program";
    Display* d = XOpenDisplay(nullptr);
    if (d != nullptr) {
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 48, 0, 0, 0);
        XStoreName(d, w, kTitle);
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                        XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(kTitle),
                        static_cast<int>(std::strlen(kTitle)));
        XMapWindow(d, w);
        XSync(d, False);
    }
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
    if (FILE* f = std::fopen("STARTED.TXT.new", "w")) {
        std::fprintf(f, "%d\n%s\n", static_cast<int>(getpid()), cwd);
        for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
        std::fclose(f);
        std::rename("STARTED.TXT.new", "STARTED.TXT");
    }
    for (int i = 0; i < 600; ++i) usleep(100000);
    if (d != nullptr) XCloseDisplay(d);
    return 0;
}
