// The settings-file write property over the committed corpus, so every build
// checks it without a fuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/ini_property.h"

namespace {

TEST(IniWriteFuzzCorpus, PropertyHoldsForEveryInput) {
    ember::fuzz::IniWriteProperty property;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(EMBERFALL_INI_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(property.Check(bytes.data(), bytes.size()), "") << entry.path().filename();
        ++inputs;
    }
    EXPECT_GT(inputs, 0) << "no corpus at " << EMBERFALL_INI_CORPUS;
}

}  // namespace
