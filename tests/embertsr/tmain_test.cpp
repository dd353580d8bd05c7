// EMBERTSR's command line, installation and unload: the messages and exit
// codes of each way through, the banner and hotkey table on the screen, the
// names built from the options, the new delay passed to the resident copy and
// the refusals of unload.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/embertsr/tsr_fixture.h"

namespace embertsr {
namespace {

using testsupport::TsrPc;

// Each test runs the activator through TsrPc::Run and judges it by the exit code, the screen and
// the resident copy's memory. Code 0 goes with a copy that stays or a delay that was changed; code
// 1 goes with refusals, the hotkey table and also a completed unload, so the tests that unload
// read the message as well. Has finds text anywhere on the screen, while ScreenRow ties it to a
// row. Screen and copy persist between runs on one TsrPc, so the order of the runs matters.
bool Has(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

TEST(Tmain, ADefaultInstallShowsTheBannerAndStaysWithF11SixtySecondsAndTheSwapFile) {
    TsrPc pc;
    bool resident = false;
    EXPECT_EQ(pc.Run("", &resident), 0);
    EXPECT_TRUE(resident);
    const std::string screen = pc.Screen();
    EXPECT_EQ(pc.ScreenRow(1).substr(0, 14), "  Emberfall 1.");
    EXPECT_TRUE(Has(pc.ScreenRow(18), " ** Emberfall successfully loaded.")) << screen;
    EXPECT_EQ(pc.ScreenRow(19), " ** To activate manually, press: F11");
    // Copy() goes through CopyCs(), which gives 0 when no copy is found, so the test must stop
    // here rather than read state at segment 0.
    ASSERT_NE(pc.CopyCs(), 0);
    TsrState& st = pc.Copy();
    EXPECT_EQ(st.seconds, 60);
    EXPECT_EQ(std::string(st.swap_name), "C:\\ember.swp");
    EXPECT_EQ(std::string(st.prog), "C:\\ember.exe");
    // The fixture has neither EMS nor XMS by default, so the swap file is the store that is used.
    EXPECT_TRUE(pc.folder.Get("EMBER.SWP").has_value());
    EXPECT_EQ(pc.m.memory.Read8(pc.CopyCs(), idb::kActivity), 0);
    EXPECT_EQ(pc.m.memory.Read16(pc.CopyCs(), idb::kCountdown), 36);
    EXPECT_EQ(pc.m.memory.Read16(pc.CopyCs(), idb::kSwapHandle), 0xFFFF);
    // The PSP tables.
    const uint16_t psp = st.psp;
    // The table is indexed by scan code: 57h is F11, the default hotkey, and 58h is F12, which is
    // not a hotkey here.
    EXPECT_EQ(pc.m.memory.Read8(psp, psptab::kHotkeyTable + 0x57), 0xF0);
    EXPECT_EQ(pc.m.memory.Read8(psp, psptab::kHotkeyTable + 0x58), 0xFF);
    EXPECT_EQ(pc.m.memory.Read8(psp, psptab::kIdText), 'E');
}

TEST(Tmain, TheBannerInColourAndMonochrome) {
    TsrPc pc;
    pc.Run("/K?");  // a screen first, then the banner over it
    pc.Run("/U");
    auto attr = [&](int row, int col) {
        return pc.m.Read8(0xB800, static_cast<uint16_t>((row * 80 + col) * 2 + 1));
    };
    EXPECT_EQ(attr(0, 0), 0x1F);   // the bar
    EXPECT_EQ(attr(0, 75), 0x1F);  // 76 columns wide
    EXPECT_EQ(attr(0, 76), 0x07);
    EXPECT_EQ(attr(1, 3), 0x1E);  // "Emberfall"
    EXPECT_EQ(attr(2, 0), 0x19);  // the rule
    EXPECT_EQ(static_cast<uint8_t>(pc.ScreenRow(2)[10]), 0xC4);
    // ScreenRow strips trailing blanks, so a row of spaces comes back empty; only its attribute
    // shows that the bar is there.
    EXPECT_EQ(pc.ScreenRow(17).size(), 0u);  // the last row: a bar of blanks
    EXPECT_EQ(attr(17, 10), 0x1F);
    EXPECT_EQ(pc.ScreenRow(18), " ** Emberfall is not currently resident.");
}

TEST(Tmain, OptionsAndTheirOutcomes) {
    struct Case {
        const char* tail;
        int code;
        bool resident;
        std::vector<std::string> lines;  // on the screen, in order
    };
    // A delay below the minimum is reported and installation goes on, while one above 32767 or a
    // missing saver program ends the run. A hotkey number outside the table shows the table even
    // with /B, and unknown options are passed over.
    const Case cases[] = {
        {"/B /D30",
         0,
         true,
         {" ** Minimum /Time setting is 60 seconds.", " ** Emberfall successfully loaded."}},
        {"/k9 /b", 0, true, {" ** To activate manually, press: LEFT-ALT M"}},
        {"/U", 1, false, {" ** Emberfall is not currently resident."}},
        {"/K?", 1, false, {"  Hotkey Table for the /K option:"}},
        {"/B /K12", 1, false, {"  Hotkey Table for the /K option:"}},
        {"/D99999", 1, false, {" ** Option /D: 32767 is the largest number allowed."}},
        {"/Pc:\\none.exe", 1, false, {" ** c:\\none.exe not found, or not Emberfall 1.2"}},
        {"/z / /", 0, true, {" ** Emberfall successfully loaded."}},
    };
    for (const Case& c : cases) {
        TsrPc pc;
        bool resident = false;
        EXPECT_EQ(pc.Run(c.tail, &resident), c.code) << c.tail;
        EXPECT_EQ(resident, c.resident) << c.tail;
        const std::string screen = pc.Screen();
        size_t at = 0;
        for (const std::string& line : c.lines) {
            size_t found = screen.find(line, at);
            EXPECT_NE(found, std::string::npos) << c.tail << ": " << line << "\n" << screen;
            // Moves past the match, so that the next line must come after it. Without the
            // condition, npos plus the length would wrap round to a small offset.
            if (found != std::string::npos) at = found + line.size();
        }
    }
}

TEST(Tmain, TheHotkeyTableReplacesTheScreen) {
    TsrPc pc;
    pc.Run("/D90 /K?");
    EXPECT_EQ(pc.ScreenRow(1), "  Hotkey Table for the /K option:");
    EXPECT_EQ(pc.ScreenRow(3).substr(0, 8), "  1: F11");
    EXPECT_EQ(pc.m.Read8(0xB800, (0 * 80 + 61) * 2 + 1), 0x1F);  // 62 columns
    EXPECT_EQ(pc.m.Read8(0xB800, (0 * 80 + 62) * 2 + 1), 0x07);
    EXPECT_EQ(pc.m.memory.Bda8(platform::bda::kCursorPos + 1), 8);
    EXPECT_EQ(pc.CopyCs(), 0);
}

TEST(Tmain, SwapNamesAndTheSaverTail) {
    struct Case {
        const char* tail;
        const char* swap;
        const char* cmd;  // from byte 1 of cmd_ln
    };
    const Case cases[] = {
        {"/Nswap.tmp", "C:\\swap.tmp", " \r"},
        {"/Nc:\\tmp\\saver.swp", "c:\\tmp\\saver.swp", " \r"},
        {"/Nc:saver.swp", "c:saver.swp", " \r"},
        {"/N\\saver.swp", "\\saver.swp", " \r"},
        {"/C-t0 -m1 /U /D90", "C:\\ember.swp", " -t0 -m1 /U /D90"},
    };
    for (const Case& c : cases) {
        TsrPc pc;
        pc.folder.Put("TMP/.keep", "");
        bool resident = false;
        pc.Run(c.tail, &resident);
        ASSERT_TRUE(resident) << c.tail;
        EXPECT_EQ(std::string(pc.Copy().swap_name), c.swap) << c.tail;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pc.Copy().cmd_ln + 1)), c.cmd)
            << c.tail;
    }
}

TEST(Tmain, ASecondRunFindsTheCopyAndChangesItsDelay) {
    TsrPc pc;
    ASSERT_EQ(pc.Run(""), 0);
    pc.Ticks(10);
    EXPECT_EQ(pc.Run(""), 1);
    EXPECT_TRUE(Has(pc.Screen(), " ** Emberfall is already resident."));
    EXPECT_EQ(pc.Run("/d90"), 0);
    EXPECT_TRUE(Has(pc.Screen(), " ** Delay changed to 90 seconds."));
    EXPECT_EQ(pc.Copy().seconds, 90);
    // The countdown set at installation had ten ticks to run down; after the change of delay it is
    // expected at 36 again.
    EXPECT_EQ(pc.m.memory.Read16(pc.CopyCs(), idb::kCountdown), 36);
}

TEST(Tmain, UnloadPutsTheVectorsBackAndFreesEverything) {
    TsrPc pc;
    const platform::FarPtr v9 = pc.m.GetVector(0x09);
    const platform::FarPtr v21 = pc.m.GetVector(0x21);
    ASSERT_EQ(pc.Run("/Nother.swp"), 0);
    ASSERT_TRUE(pc.folder.Get("OTHER.SWP").has_value());
    const uint16_t cs = pc.CopyCs();
    EXPECT_EQ(pc.Run("/B /U"), 1);
    EXPECT_TRUE(Has(pc.Screen(), " ** Emberfall successfully removed."));
    EXPECT_EQ(pc.m.GetVector(0x09), v9);
    EXPECT_EQ(pc.m.GetVector(0x21), v21);
    EXPECT_FALSE(pc.folder.Get("OTHER.SWP").has_value());  // the copy's own file
    EXPECT_EQ(pc.m.memory.Read16(cs, idb::kTag), 0);
    EXPECT_EQ(pc.CopyCs(), 0);
    EXPECT_EQ(pc.Run("/U"), 1);
    EXPECT_TRUE(Has(pc.Screen(), " ** Emberfall is not currently resident."));
    EXPECT_EQ(pc.Run(""), 0);  // and it installs again
}

TEST(Tmain, UnloadIsRefusedWhenAnotherProgramHookedOverTheCopy) {
    TsrPc pc;
    ASSERT_EQ(pc.Run(""), 0);
    const platform::FarPtr mine = pc.m.GetVector(0x09);
    // The new handler still chains to the copy, so keys go on reaching it; what stops the unload
    // is that vector 09h no longer points at the copy.
    pc.m.SetVector(0x09, pc.m.RegisterHandler([&](platform::Regs& r) { pc.m.CallFar(mine, r); }));
    EXPECT_EQ(pc.Run("/U"), 1);
    EXPECT_TRUE(Has(pc.Screen(), " ** Cannot unload TSR"));
    EXPECT_NE(pc.CopyCs(), 0);
    EXPECT_EQ(pc.m.GetVector(0x08).seg, pc.CopyCs());  // the copy keeps its hooks
}

TEST(Tmain, ASaverProgramWithoutTheMarkerOrTooShortIsRefused) {
    const std::string files[] = {"", "short", std::string(5000, 'y') + kSaverMarker + "X",
                                 std::string(kSaverMarker).substr(0, 18)};
    for (const std::string& file : files) {
        // The fixture puts no EMBER.EXE on the drive, though the program stays registered with
        // DOS, so the outcome rests on the file alone.
        TsrPc pc(0, 0, false);
        if (!file.empty()) pc.folder.Put("EMBER.EXE", file);
        EXPECT_EQ(pc.Run("/B"), 1) << file.size();
        EXPECT_EQ(pc.ScreenRow(0), " ** C:\\ember.exe not found, or not Emberfall 1.2");
    }
    // The marker before the expected offset is not looked at; across the
    // 2048-byte block boundary it is found.
    const struct {
        uint32_t at;
        int code;
    } places[] = {{kSaverMarkerOffset - 30, 1}, {kSaverMarkerOffset + 2040, 0}};
    // Placed 30 bytes early, the 20-byte marker ends 10 bytes before the expected offset. Placed
    // 2040 bytes past it, 8 bytes fall in the first block and 12 in the next.
    for (const auto& place : places) {
        TsrPc pc(0, 0, false);
        pc.folder.Put("EMBER.EXE", testsupport::SaverFile(place.at));
        EXPECT_EQ(pc.Run("/B"), place.code) << place.at;
    }
}

// The host program `ember` is what DOS opens as EMBER.EXE: the built saver
// passes the check as it is, and a copy whose marker was damaged does not.
TEST(Tmain, TheBuiltSaverIsRecognisedAsEmberExe) {
    std::ifstream in(EMBER_EXECUTABLE, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string built((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(built.compare(kSaverMarkerOffset, 20, std::string(kSaverMarker, 20)), 0);
    for (const bool damaged : {false, true}) {
        TsrPc pc(0, 0, false);
        std::string file = built;
        if (damaged) file[kSaverMarkerOffset + 3] ^= 0x20;
        const std::filesystem::path host = pc.folder.Drive() / "ember";
        std::ofstream(host, std::ios::binary) << file;
        // A file written by ofstream has no execute permission, which the built program has.
        std::filesystem::permissions(host, std::filesystem::perms::owner_all);
        EXPECT_EQ(pc.Run("/B"), damaged ? 1 : 0) << damaged;
    }
}

}  // namespace
// Without the banner the messages follow the output before them, from the
// cursor on, and leave the cursor on the line after them.
TEST(Tmain, MessagesAreWrittenAtTheCursor) {
    TsrPc pc;
    pc.m.dos.ConsoleWrite("C:\\>EMBERTSR /B\r\n");
    ASSERT_EQ(pc.Run("/B"), 0);
    pc.m.dos.ConsoleWrite("C:\\>EMBERTSR /B /D90\r\n");
    ASSERT_EQ(pc.Run("/B /D90"), 0);
    pc.m.dos.ConsoleWrite("C:\\>");
    const char* want[] = {"C:\\>EMBERTSR /B",
                          " ** Emberfall successfully loaded.",
                          " ** To activate manually, press: F11",
                          "C:\\>EMBERTSR /B /D90",
                          " ** Delay changed to 90 seconds.",
                          "C:\\>"};
    for (int row = 0; row < 6; ++row) EXPECT_EQ(pc.ScreenRow(row), want[row]) << row;
    const uint16_t cursor = pc.m.memory.Bda16(platform::bda::kCursorPos);
    EXPECT_EQ(cursor, 5 << 8 | 4);  // row 5, after the prompt
}

// The resident block as MEM lists it (and the README gives it): 3,440 bytes
// (221 paragraphs), with or without expanded or extended memory.
TEST(Tmain, StaysResidentIn3440Bytes) {
    for (uint32_t ems : {0u, 1024u}) {
        for (uint32_t xms : {0u, 1024u}) {
            TsrPc pc(ems, xms);
            ASSERT_EQ(pc.Run("/B"), 0);
            int found = 0;
            for (const platform::MemoryBlock& b : pc.m.dos.MemoryChain().value) {
                if (b.name != "EMBERTSR" || b.owner != b.mcb + 1) continue;
                ++found;
                EXPECT_EQ(b.size * 16, 3440) << ems << " " << xms;
            }
            EXPECT_EQ(found, 1);
        }
    }
}

}  // namespace embertsr
