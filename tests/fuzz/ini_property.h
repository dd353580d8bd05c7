// The property the settings-file fuzz target checks, shared by the libFuzzer
// program and the corpus test: after writeValue on any file, every line but
// the first one of the key is byte-identical, the file is never lost, and no
// temporary file or open stream is left behind. Knows nothing of how inputs
// are found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/temp_folder.h"

namespace platform {
class Machine;
}

namespace ember::fuzz {

class IniWriteProperty {
  public:
    IniWriteProperty();
    ~IniWriteProperty();
    IniWriteProperty(const IniWriteProperty&) = delete;
    IniWriteProperty& operator=(const IniWriteProperty&) = delete;

    // Input: one byte choosing the key, one byte giving the length of the new
    // text, the text, then the file's bytes. Empty when the property holds,
    // else what went wrong.
    std::string Check(const uint8_t* data, size_t size);

  private:
    emberfall::testsupport::TempFolder folder_;  // outlives the machine
    std::unique_ptr<platform::Machine> machine_;
};

}  // namespace ember::fuzz
