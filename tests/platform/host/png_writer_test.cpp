// PNG files of pictures: what is written reads back the same through libpng, and
// the reference comparison reports differences and leaves the actual picture.
#include "platform/host/png_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace platform::host {
namespace {

// Draws small synthetic pictures, writes them as PNG files and checks what comes back from ReadPng
// or from the reference comparison. Gradient supplies pictures whose pixels vary by column and
// row, so swapped axes or lost rows would show as differences. Each test works inside its
// fixture's own folder, made before the body runs and removed with everything in it afterwards.
Picture Gradient(int w, int h) {
    Picture p;
    p.width = w;
    p.height = h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Red grows with x, green with y, and blue is their exclusive or. At width 16, x = 5
            // gives red 5 * 255 / 15 = 85. The divisor is at least 1, so a picture one pixel wide
            // or high does not divide by zero.
            p.rgb.push_back(static_cast<uint32_t>((x * 255 / std::max(w - 1, 1)) << 16 |
                                                  (y * 255 / std::max(h - 1, 1)) << 8 |
                                                  ((x ^ y) & 0xFF)));
        }
    }
    return p;
}

class PngFiles : public ::testing::Test {
  protected:
    // One folder per test: CTest runs tests side by side.
    std::string dir_ = ::testing::TempDir() + "png_writer_test_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    void SetUp() override { std::filesystem::create_directories(dir_); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
};

TEST_F(PngFiles, RoundTripKeepsSizeAndEveryPixel) {
    for (auto [w, h] : {std::pair{1, 1}, {640, 350}, {3, 480}}) {
        Picture p = Gradient(w, h);
        std::string path = dir_ + "round.png";
        std::string error;
        ASSERT_TRUE(WritePng(path, p, &error)) << error;
        std::optional<Picture> back = ReadPng(path, &error);
        ASSERT_TRUE(back.has_value()) << error;
        EXPECT_EQ(*back, p) << w << "x" << h;
    }
}

TEST_F(PngFiles, FailuresNameTheFile) {
    std::string error;
    // SetUp makes only dir_, so the folders below it do not exist and the file cannot be opened.
    EXPECT_FALSE(WritePng(dir_ + "no/such/dir/x.png", Gradient(4, 4), &error));
    EXPECT_NE(error.find("cannot write " + dir_ + "no/such/dir/x.png"), std::string::npos) << error;
    EXPECT_FALSE(WritePng(dir_ + "empty.png", Picture{}, &error));
    EXPECT_NE(error.find("empty"), std::string::npos) << error;
    EXPECT_FALSE(ReadPng(dir_ + "missing.png", &error).has_value());
    EXPECT_NE(error.find("cannot read " + dir_ + "missing.png"), std::string::npos) << error;
}

TEST_F(PngFiles, ReferenceComparison) {
    Picture ref = Gradient(16, 8);
    std::string refPath = dir_ + "ref.png";
    std::string actualPath = dir_ + "ref-ACTUAL.png";
    std::string error;
    ASSERT_TRUE(WritePng(refPath, ref, &error)) << error;

    EXPECT_EQ(CompareWithReference(ref, refPath), "");
    EXPECT_FALSE(std::filesystem::exists(actualPath));

    Picture changed = ref;
    // Pixels are stored row by row, so index 3 * 16 + 5 is (5, 3). The second change, at (1, 7),
    // comes later in that order and must not be the one reported first.
    changed.rgb[3 * 16 + 5] = 0x123456;
    changed.rgb[7 * 16 + 1] = 0;
    std::string diff = CompareWithReference(changed, refPath);
    EXPECT_NE(diff.find("2 pixels differ, first at (5, 3): 123456"), std::string::npos) << diff;
    ASSERT_TRUE(std::filesystem::exists(actualPath));
    EXPECT_EQ(*ReadPng(actualPath, &error), changed);

    // A match afterwards clears the stale actual picture.
    EXPECT_EQ(CompareWithReference(ref, refPath), "");
    EXPECT_FALSE(std::filesystem::exists(actualPath));

    // Both pictures hold 128 pixels, so only a check of width and height can tell them apart.
    diff = CompareWithReference(Gradient(8, 16), refPath);
    EXPECT_NE(diff.find("size 8x16, reference 16x8"), std::string::npos) << diff;

    diff = CompareWithReference(ref, dir_ + "new.png");
    EXPECT_NE(diff.find("cannot read"), std::string::npos) << diff;
    EXPECT_TRUE(std::filesystem::exists(dir_ + "new-ACTUAL.png"));
}

}  // namespace
}  // namespace platform::host
