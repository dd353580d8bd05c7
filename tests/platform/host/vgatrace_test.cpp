// vgatrace's replay engine: what a trace prints, what a dump holds, and that a
// malformed line stops the run before anything happens.
#include "platform/host/vgatrace_replay.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform::host {
namespace {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

Outcome RunText(const std::string& trace) {
    std::istringstream in(trace);
    std::ostringstream out;
    std::ostringstream err;
    int code = RunVgaTrace(in, out, err);
    return {code, out.str(), err.str()};
}

TEST(VgaTrace, ReplaysAPixelWriteAndPrintsTheReads) {
    std::ifstream f(EMBERFALL_TEST_DATA "/pixel.trace");
    ASSERT_TRUE(f);
    std::stringstream trace;
    trace << f.rdbuf();
    const Outcome r = RunText(trace.str());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "A000:0050 = 0x00\n"
              "A000:0050 = 0x40\n"
              "A000:0050 = 0x40\n"
              "0x03CF = 0x40\n");
    EXPECT_EQ(r.err, "");
}

TEST(VgaTrace, DumpHoldsTheFourPlanesInOrder) {
    const emberfall::testsupport::TempFolder folder;
    const auto path = folder.path("dump.bin");
    const Outcome r = RunText(
        "mode 12\n"
        "outw 3C4 0402\n"  // map mask: plane 2
        "wr A000:0001 AB\n"
        "dump " +
        path.string() + "\n");
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream f(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(f)),
                                  std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 4u * Vga::kPlaneSize);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t expect = i == 2 * Vga::kPlaneSize + 1 ? 0xAB : 0x00;
        ASSERT_EQ(static_cast<uint8_t>(bytes[i]), expect) << "byte " << i;
    }

    const Outcome bad = RunText("dump /nonexistent-folder/planes.bin\n");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("line 1"), std::string::npos) << bad.err;
}

TEST(VgaTrace, MalformedLineStopsTheRunBeforeAnythingIsReplayed) {
    const char* const lines[] = {
        "frob 1",             // unknown command
        "out 0x3C4",          // missing value
        "in 0x3C4 0x01",      // one too many
        "out 0x3C4 0x100",    // value wider than a byte
        "out 0x60 0x01",      // not a vga port
        "outw 0x3DF 0x0101",  // the high byte would leave the range
        "out 0x3G4 0x01",     // not a hexadecimal number
        "rd A000",            // no offset
        "rd 0040:0010",       // outside the video window
        "wr B800:0000 0x1FF",
        "mode 13",  // not a mode the vga sets
    };
    const emberfall::testsupport::TempFolder folder;
    const auto path = folder.path("never.bin");
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const Outcome r =
            RunText("rd A000:0000\ndump " + path.string() + "\n\n" + line + "\nin 3DA\n");
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("vgatrace: line 4: ", 0), 0u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

}  // namespace
}  // namespace platform::host
