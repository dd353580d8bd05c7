// The program's fatal-error exit as the toolkit sees it: the user of the widgets
// hands one in, and every failed allocation inside the toolkit reports through
// it. The toolkit does not know which program it serves or how that program
// ends; the call may even return (in tests), and the toolkit stays sound then.
#pragma once

#include <cstdint>
#include <functional>

namespace vertexa {

struct FatalCalls {
    // Ends the run with a short text such as "Mem:btn".
    std::function<void(const char* message)> fatal;
    // Ends the run with a numbered message; code 0 is "Not enough memory to run.\n".
    std::function<void(int16_t code)> fatalByCode;

    void Fatal(const char* message) const {
        if (fatal) fatal(message);
    }
    void FatalByCode(int16_t code) const {
        if (fatalByCode) fatalByCode(code);
    }
};

}  // namespace vertexa
