// The patch-area stamp, run by the build right after the saver is linked:
// finds the first marker of the patch area in the linked program file, writes
// its file offset into the record's anchorOffset (the four bytes before it,
// little-endian) and writes that offset as a header for the programs that look
// for the marker in the saver's file. A marker that is missing, found more
// than once, or not followed by the second marker where the record has it
// fails the build, and the program file is removed so that no later build
// takes an unstamped program for a finished one. Knows nothing of passwords.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ember/app/patch_area.h"

namespace {

int Fail(const std::string& program, const std::string& what) {
    std::cerr << "stamp_patch_area: " << program << ": " << what << "\n";
    std::error_code ec;
    std::filesystem::remove(program, ec);
    return 1;
}

std::string HeaderText(uint32_t anchor) {
    std::ostringstream h;
    h << "// Made by the build (tools/stamp_patch_area): the file offset of the first\n"
         "// marker of the patch area in the saver's program file of this build.\n"
         "#pragma once\n\n"
         "#include <cstdint>\n\n"
         "namespace ember {\n"
         "inline constexpr uint32_t kBuiltAnchorOffset = "
      << anchor << "u;\n"
      << "}  // namespace ember\n";
    return h.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: stamp_patch_area PROGRAM ANCHOR_HEADER\n";
        return 2;
    }
    const std::string program = argv[1];
    const std::string headerPath = argv[2];
    std::vector<char> bytes;
    {
        std::ifstream in(program, std::ios::binary);
        if (!in) return Fail(program, "cannot be read");
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }

    const char* marker = ember::kFirstMarker;
    const size_t size = ember::kFirstMarkerSize;
    std::vector<size_t> found;
    for (size_t at = 0; at + size <= bytes.size(); ++at) {
        if (std::memcmp(bytes.data() + at, marker, size) == 0) found.push_back(at);
    }
    if (found.empty()) return Fail(program, "the patch area's first marker is missing");
    if (found.size() > 1) {
        return Fail(program, "the patch area's first marker is there " +
                                 std::to_string(found.size()) + " times");
    }
    const size_t at = found[0];
    const size_t second = at + ember::kSecondMarkerDistance;
    if (at < 4 || at > UINT32_MAX || second + ember::kSecondMarkerSize > bytes.size() ||
        std::memcmp(bytes.data() + second, ember::kSecondMarker, ember::kSecondMarkerSize) != 0) {
        return Fail(program, "the bytes around the first marker are not a patch area");
    }

    const auto anchor = static_cast<uint32_t>(at);
    const char stamp[4] = {
        static_cast<char>(anchor & 0xFF), static_cast<char>((anchor >> 8) & 0xFF),
        static_cast<char>((anchor >> 16) & 0xFF), static_cast<char>((anchor >> 24) & 0xFF)};
    {
        std::fstream out(program, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(at - 4));
        out.write(stamp, sizeof stamp);
        out.flush();
        if (!out) return Fail(program, "the anchor offset could not be written");
    }

    // Rewritten only when the offset moved, so that what includes it is not
    // rebuilt after every link.
    const std::string header = HeaderText(anchor);
    std::string old;
    {
        std::ifstream in(headerPath, std::ios::binary);
        if (in) old.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (old != header) {
        std::filesystem::create_directories(std::filesystem::path(headerPath).parent_path());
        std::ofstream out(headerPath, std::ios::binary | std::ios::trunc);
        out << header;
        if (!out.flush()) return Fail(program, "cannot write " + headerPath);
    }
    return 0;
}
