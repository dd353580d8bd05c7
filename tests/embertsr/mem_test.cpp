// MEM in the shell around the activator: after EMBERTSR /U the memory it had
// is one free block again, as much as before it was loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/command.h"
#include "tests/embertsr/tsr_fixture.h"

namespace embertsr {
namespace {

using testsupport::TsrPc;

// The summaries of MEM (the lines after the chain) in a shell's output.
std::vector<std::string> Summaries(const std::string& out) {
    std::vector<std::string> found;
    for (size_t at = out.find(" bytes free\r\n"); at != std::string::npos;
         at = out.find(" bytes free\r\n", at + 1)) {
        const size_t from = out.rfind("\r\n\r\n", at);
        const size_t to = out.find(" block", at);
        found.push_back(out.substr(from + 4, to - from - 4));
    }
    return found;
}

// In one shell, as at the prompt: MEM sees the chain as the unload left it.
TEST(Mem, AfterUnloadingTheFreeMemoryIsWhatItWasBefore) {
    TsrPc pc;
    pc.folder.Put("COMMAND.COM", platform::ProgramFileText("COMMAND.COM"));
    pc.m.dos.RegisterProgram({"COMMAND.COM", &shell::CommandMain, 0x100, shell::kCommandParagraphs,
                              shell::kCommandParagraphs});
    pc.folder.Put("ROUND.BAT",
                  "@echo off\r\nmem\r\nembertsr /b\r\nmem\r\nembertsr /b /u\r\nmem\r\n");
    platform::ExecParams p;
    p.tail = " /C ROUND";
    ASSERT_EQ(pc.m.dos.Exec("C:\\COMMAND.COM", p), platform::DosError::kNone);
    const std::vector<std::string> mem = Summaries(pc.m.dos.ConsoleOutput());
    ASSERT_EQ(mem.size(), 3u) << pc.m.dos.ConsoleOutput();
    EXPECT_NE(mem[1], mem[0]);
    EXPECT_EQ(mem[2], mem[0]) << pc.m.dos.ConsoleOutput();
}

}  // namespace
}  // namespace embertsr
