// vgademo run headless from scripts: each of its three screens, reached by keys
// or by time, compared with reference pictures, and its end on ESC.
#include "demo/vgademo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/host/png_writer.h"
#include "tests/support/run_program.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;

// The default palette as the scan-out shows it.
constexpr uint32_t kColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

class VgaDemoRun : public ::testing::Test {
  protected:
    std::string dir_ = ::testing::TempDir() + "vgademo_test_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs vgademo with `script` (where "@" stands for the snapshot folder) and
    // returns the exit code; the snapshots are read into shots_ by name.
    int Run(std::string script) {
        for (size_t at; (at = script.find('@')) != std::string::npos;) script.replace(at, 1, dir_);
        std::string path = dir_ + "script.txt";
        std::ofstream(path) << script;
        std::string final = dir_ + "final.png";
        RunResult r = RunHost({"--headless", "--timeout", "30000", "--script", path.c_str(),
                               "--snapshot", final.c_str()},
                              vgademo::VgaDemoMain, "VGADEMO");
        EXPECT_EQ(r.err, "");
        for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
            if (e.path().extension() != ".png") continue;
            std::string error;
            std::optional<Picture> p = ReadPng(e.path().string(), &error);
            EXPECT_TRUE(p.has_value()) << error;
            if (p) shots_[e.path().stem().string()] = *p;
        }
        return r.code;
    }

    void ExpectReference(const std::string& shot, const std::string& reference) {
        ASSERT_EQ(shots_.count(shot), 1u) << shot;
        EXPECT_EQ(CompareWithReference(shots_[shot],
                                       std::string(EMBERFALL_TEST_DATA) + "/" + reference + ".png"),
                  "")
            << shot;
    }

    std::map<std::string, Picture> shots_;
};

TEST_F(VgaDemoRun, KeysStepThroughTheScreensAndEscEndsIt) {
    int code =
        Run("at 300 snapshot @colours.png\n"
            "at 400 key SPACE\n"
            "at 700 snapshot @page0.png\n"
            "at 1300 snapshot @page1.png\n"
            "at 1400 key ENTER\n"
            "at 1700 snapshot @split-a.png\n"
            "at 2300 snapshot @split-b.png\n"
            "at 2500 key ESC\n");
    EXPECT_EQ(code, 0);
    for (const char* name : {"colours", "page0", "page1", "split-a", "split-b"}) {
        ExpectReference(name, std::string("vgademo-") + name);
    }

    const Picture& colours = shots_["colours"];
    ASSERT_EQ(colours.width, 640);
    ASSERT_EQ(colours.height, 480);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(colours.At(c * 40 + 20, 100), kColours[c]) << c;

    EXPECT_EQ(shots_["page0"].height, 350);
    EXPECT_NE(shots_["page0"], shots_["page1"]);

    // Scan lines 0-335 show the scene page the start address picks; 336-479 show
    // the strip from byte 0 in both.
    const Picture& a = shots_["split-a"];
    const Picture& b = shots_["split-b"];
    ASSERT_EQ(a.height, 480);
    ASSERT_EQ(b.height, 480);
    auto rows = [](const Picture& p, int y0, int y1) {
        return std::vector<uint32_t>(p.rgb.begin() + y0 * p.width, p.rgb.begin() + y1 * p.width);
    };
    EXPECT_NE(rows(a, 0, 336), rows(b, 0, 336));
    EXPECT_EQ(rows(a, 336, 480), rows(b, 336, 480));
    EXPECT_EQ(a.At(4, 400), kColours[1]);  // the strip's ground
    EXPECT_EQ(a.At(4, 200), kColours[0]);  // the scene's

    // closegraph is back in text mode when the program ends.
    EXPECT_EQ(shots_["final"].width, 720);
    EXPECT_EQ(shots_["final"].height, 400);
}

TEST_F(VgaDemoRun, ScreensMoveOnByThemselves) {
    int code =
        Run("at 4300 snapshot @pages.png\n"
            "at 8000 snapshot @split.png\n"
            "at 12500 snapshot @colours.png\n"
            "at 12600 key ESC\n");
    EXPECT_EQ(code, 0);
    ExpectReference("pages", "vgademo-page0");
    ExpectReference("split", "vgademo-split-a");
    ExpectReference("colours", "vgademo-colours");
}

}  // namespace
}  // namespace platform::host
