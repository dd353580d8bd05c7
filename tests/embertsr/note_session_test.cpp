// The whole road on each swap store: EMBERTSR resident, NOTE.EXE editing a
// document, the idle delay running out, the real saver started in NOTE's
// swapped-out memory (its picture snapshot taken), ESC, and NOTE back with its
// document block, screen and cursor byte for byte as before. Input comes from
// a script played by the headless host, as in a headless DOS session.
#include <gtest/gtest.h>

#include <filesystem>

#include "ember/app/saver.h"
#include "platform/host/headless_host.h"
#include "platform/host/png_writer.h"
#include "platform/host/script.h"
#include "shell/note.h"
#include "tests/embertsr/tsr_fixture.h"

namespace embertsr {
namespace {

using platform::Machine;
using platform::Regs;
using testsupport::TsrPc;

// What NOTE shows and keeps, taken each time it asks for a key.
struct Seen {
    std::vector<uint8_t> screen;
    uint16_t cursorPos = 0, cursorShape = 0;
    std::vector<uint8_t> document;
    bool operator==(const Seen&) const = default;
};

Seen Take(Machine& m) {
    Seen s;
    for (uint16_t i = 0; i < 4000; ++i) s.screen.push_back(m.Read8(0xB800, i));
    s.cursorPos = m.memory.Bda16(platform::bda::kCursorPos);
    s.cursorShape = m.memory.Bda16(0x0060);
    for (const platform::MemoryBlock& b : m.dos.MemoryChain().value) {
        if (b.size == shell::kNoteBlockParagraphs && b.owner == m.dos.CurrentPsp()) {
            const uint32_t at = platform::Linear(static_cast<uint16_t>(b.mcb + 1), 0);
            s.document.assign(m.memory.Data() + at, m.memory.Data() + at + b.size * 16u);
        }
    }
    return s;
}

TEST(NoteSession, TheEditorComesBackByteForByteAfterTheSaverOnEachStore) {
    struct Store {
        const char* name;
        uint32_t ems, xms;
        SwapKind kind;
    };
    const Store stores[] = {{"ems", 1024, 0, SwapKind::kEms},
                            {"xms", 0, 1024, SwapKind::kXms},
                            {"file", 0, 0, SwapKind::kFile}};
    for (const Store& store : stores) {
        TsrPc::Options o;
        o.ems = store.ems;
        o.xms = store.xms;
        o.saverRegistered = false;
        TsrPc pc(o);
        bool inSaver = false;
        int saverRuns = 0;
        // The saver ends through the run-time library's exit, past its caller.
        struct Flag {
            bool& on;
            explicit Flag(bool& f) : on(f) { on = true; }
            ~Flag() { on = false; }
        };
        pc.m.dos.RegisterProgram({"EMBER.EXE", [&](Machine& m, int argc, char** argv) {
                                      const Flag running(inSaver);
                                      ++saverRuns;
                                      return ember::EmberMain(m, argc, argv);
                                  }});
        pc.folder.Put("NOTE.EXE", platform::ProgramFileText("NOTE.EXE"));
        pc.m.dos.RegisterProgram(
            {"NOTE.EXE", &shell::NoteMain, 0x100, 0x100, shell::kNoteMaxParagraphs});
        std::optional<Seen> before, after;
        const platform::FarPtr keyboard = pc.m.GetVector(0x16);
        pc.m.SetVector(0x16, pc.m.RegisterHandler([&](Regs& r) {
            if (r.ah() == 0x00 && !inSaver) {
                if (saverRuns == 0) {
                    before = Take(pc.m);
                } else if (!after) {
                    after = Take(pc.m);
                }
            }
            pc.m.CallFar(keyboard, r);
        }));
        const std::filesystem::path picture = pc.folder.Outside() / "saver.png";
        const std::string script =
            "at 300 type First line of the note.\n"
            "at 800 key ENTER\n"
            "at 900 type Second line, in the editor's own block.\n"
            "at 1500 key UP\n"
            "at 1600 key LEFT\n"
            "at 69000 snapshot " +
            picture.string() +
            "\n"
            "at 70000 key ESC\n"
            // A key NOTE does nothing with: it draws again and asks anew.
            "at 73000 key F10\n"
            "at 76000 key ESC\n";
        platform::host::Script parsed = platform::host::ParseScript(script, "note");
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        platform::host::ScriptPlayer player(parsed.events, "NOTE");
        platform::host::HeadlessHost host(player, 200'000);
        pc.m.SetHost(&host);
        ASSERT_EQ(pc.Run("/B"), 0) << store.name;
        EXPECT_EQ(pc.Copy().swap_kind, store.kind) << store.name;
        platform::ExecParams p;
        p.tail = " DOC.TXT";
        ASSERT_EQ(pc.m.dos.Exec("C:\\NOTE.EXE", p), platform::DosError::kNone) << store.name;
        pc.m.SetHost(nullptr);
        EXPECT_EQ(saverRuns, 1) << store.name;
        ASSERT_TRUE(before && after) << store.name;
        EXPECT_FALSE(before->document.empty()) << store.name;
        EXPECT_TRUE(*after == *before) << store.name;
        EXPECT_EQ(before->cursorPos, 0x0116) << store.name;  // row 1, column 22
        // The saver's picture, taken while it ran in NOTE's memory, is the same
        // on every store.
        std::string error;
        const std::optional<platform::host::Picture> shot =
            platform::host::ReadPng(picture.string(), &error);
        ASSERT_TRUE(shot.has_value()) << store.name << ": " << error;
        EXPECT_EQ(platform::host::CompareWithReference(
                      *shot, std::string(EMBERFALL_TEST_DATA) + "/note-saver.png"),
                  "")
            << store.name;
    }
}

}  // namespace
}  // namespace embertsr
