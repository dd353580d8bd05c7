// vgatrace: replays a text trace of port and video-memory accesses against a
// fresh virtual VGA and prints what the reads return; "dump" lines save the
// planes. Usage: vgatrace TRACE (or - for standard input). The trace format
// and exit codes are described in vgatrace_replay.h.
#include <fstream>
#include <iostream>
#include <string>

#include "platform/host/vgatrace_replay.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vgatrace TRACE   (TRACE may be - for standard input)\n";
        return 2;
    }
    const std::string path = argv[1];
    if (path == "-") return platform::host::RunVgaTrace(std::cin, std::cout, std::cerr);
    std::ifstream in(path);
    if (!in) {
        std::cerr << "vgatrace: cannot read '" << path << "'\n";
        return 1;
    }
    return platform::host::RunVgaTrace(in, std::cout, std::cerr);
}
