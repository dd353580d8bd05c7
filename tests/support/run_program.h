// Runs a program entry through the program runner as its executable would, with
// stdout and stderr captured, for the whole-run tests of the hosts and the programs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/runner.h"

namespace platform::host {

struct RunResult {
    int code;
    std::string out;
    std::string err;
};

// args without argv[0]; the program's DOS name is dosName, its executable
// "hosttest" (lower-case dosName in the runner's messages).
inline RunResult RunHost(std::vector<const char*> args, int (*entry)(Machine&, int, char**),
                         const char* dosName = "HOSTTEST", WindowHostFactory window = nullptr,
                         std::string (*checkSetting)(std::string_view,
                                                     std::string_view) = nullptr) {
    args.insert(args.begin(), "hosttest");
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ProgramInfo info{dosName, entry};
    info.checkSetting = checkSetting;
    int code = RunProgramWith(static_cast<int>(args.size()), argv.data(), info, window);
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    return {code, out, err};
}

}  // namespace platform::host
