// A virtual PC with drive C: in a temporary folder, EMBERTSR.EXE and a saver
// fixture registered, and the helpers the activator's tests share: running the
// activator with a command tail, finding the resident copy, reading the screen.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "embertsr/saver_marker.h"
#include "embertsr/tid.h"
#include "embertsr/tmain.h"
#include "embertsr/trap.h"
#include "platform/host/host_folder_drive.h"
#include "platform/machine.h"
#include "tests/embertsr/limited_drive.h"
#include "tests/support/temp_folder.h"

namespace embertsr::testsupport {

// A file that passes the saver-program check: the marker with its NUL at an
// offset at or after the expected one; it begins as a program file naming
// EMBER.EXE, so that exec runs the fixture's saver from it.
inline std::string SaverFile(uint32_t at = kSaverMarkerOffset + 100) {
    // A program file naming the saver this PC has registered in its place.
    std::string f = platform::ProgramFileText("EMBER.EXE");
    f.resize(at, 'x');
    f += kSaverMarker;
    f += std::string(1, '\0') + "rest of the program";
    return f;
}

struct TsrPc {
    emberfall::testsupport::DriveFolder folder;
    platform::Machine m;
    int saverRuns = 0;
    std::string saverTail;
    std::function<void(platform::Machine&)> duringSaver;

    struct Options {
        uint32_t ems = 0, xms = 0;
        bool saverFile = true;
        // Whether the saver can be executed: a program of this DOS exists
        // when it is registered, so an unregistered one stands for a saver
        // program removed after installation.
        bool saverRegistered = true;
        std::shared_ptr<uint64_t> diskFree;  // bytes left on drive C:; none: no limit
    };
    static platform::MachineConfig Config(const emberfall::testsupport::DriveFolder& f,
                                          const Options& o) {
        platform::MachineConfig c;
        c.driveC = platform::OpenHostFolderDrive(f.Drive().string());
        if (o.diskFree) c.driveC = std::make_shared<LimitedDrive>(c.driveC, o.diskFree);
        c.emsKb = o.ems;
        c.xmsKb = o.xms;
        return c;
    }
    explicit TsrPc(uint32_t ems = 0, uint32_t xms = 0, bool saver = true)
        : TsrPc(Options{ems, xms, saver, true, nullptr}) {}
    explicit TsrPc(const Options& o) : m(Config(folder, o)) {
        if (o.saverFile) folder.Put("EMBER.EXE", SaverFile());
        folder.Put("EMBERTSR.EXE", platform::ProgramFileText("EMBERTSR.EXE"));
        m.dos.RegisterProgram({"EMBERTSR.EXE", &EmbertsrMain, kImageParagraphs, kNeedParagraphs});
        if (!o.saverRegistered) return;
        m.dos.RegisterProgram({"EMBER.EXE",
                               [this](platform::Machine& mm, int argc, char** argv) {
                                   ++saverRuns;
                                   saverTail.clear();
                                   for (int i = 1; i < argc; ++i) {
                                       saverTail += std::string(i > 1 ? " " : "") + argv[i];
                                   }
                                   if (duringSaver) duringSaver(mm);
                                   return 0;
                               },
                               0x100, 0x1000, 0x1000});  // its header asks for no more
    }
    // Runs EMBERTSR with a tail; returns its exit code (low byte) and whether it stayed.
    int Run(const std::string& tail, bool* resident = nullptr) {
        platform::ExecParams p;
        p.tail = tail.empty() ? "" : " " + tail;
        EXPECT_EQ(m.dos.Exec("C:\\EMBERTSR.EXE", p), platform::DosError::kNone);
        const uint16_t rc = m.dos.ReturnCode();
        if (resident != nullptr) *resident = (rc >> 8) == 3;
        return rc & 0xFF;
    }
    // The resident copy's code segment, or 0.
    uint16_t CopyCs() {
        auto chain = m.dos.MemoryChain();
        for (const platform::MemoryBlock& b : chain.value) {
            if (b.name == "EMBERTSR" && b.owner == b.mcb + 1 &&
                m.memory.Read16(static_cast<uint16_t>(b.mcb + 1 + kPspParagraphs), idb::kTag) ==
                    idb::kTagWord) {
                return static_cast<uint16_t>(b.mcb + 1 + kPspParagraphs);
            }
        }
        return 0;
    }
    TsrState& Copy() { return StateOf(m, CopyCs()); }
    std::string ScreenRow(int row) {
        std::string s;
        for (int c = 0; c < 80; ++c) {
            s += static_cast<char>(m.Read8(0xB800, static_cast<uint16_t>((row * 80 + c) * 2)));
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    std::string Screen() {
        std::string s;
        for (int r = 0; r < 25; ++r) s += ScreenRow(r) + "\n";
        return s;
    }
    void Ticks(int n) { m.Sleep(static_cast<uint64_t>(n) * 54925u + 100u); }
};

}  // namespace embertsr::testsupport
