// libFuzzer entry for the settings-file write property: any violation stops
// the fuzzer with the description on stderr.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/ini_property.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ember::fuzz::IniWriteProperty property;  // one temporary drive for the whole run
    std::string failure = property.Check(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
