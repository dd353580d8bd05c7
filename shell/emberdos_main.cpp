// The emberdos executable: a DOS session, COMMAND.COM with the programs there
// are (NOTE, the editor, among them), in the terminal (a window for graphics modes) or --headless.
#include <cstddef>
#include <string>
#include "demo/vgademo.h"

#include "ember/app/patch_area.h"
#include "ember/app/saver.h"
#include "embertsr/saver_marker.h"
#include "embertsr/tmain.h"
#include "heronmsg/heronmsg.h"
#include "platform/host/runner.h"
#include "platform/host/sdl_host.h"
#include "shell/command.h"
#include "shell/note.h"

int main(int argc, char** argv) {
    using platform::host::ProgramInfo;
    // The saver's file is the built saver itself, known by the patch area's
    // first marker where this build put it; exec loads its patch area from it.
    ProgramInfo saver{"EMBER", &ember::EmberMain};
    saver.signature = std::string(embertsr::kSaverMarker, ember::kFirstMarkerSize);
    saver.signatureOffset = embertsr::kSaverMarkerOffset;
    saver.dataOffset = static_cast<uint32_t>(embertsr::kSaverMarkerOffset -
                                             offsetof(ember::PatchArea, firstMarker));
    saver.dataSize = sizeof(ember::PatchArea);
    const std::vector<ProgramInfo> programs = {
        saver,
        {"VGADEMO", &vgademo::VgaDemoMain},
        {"HERONMSG", &heronmsg::HeronMsgMain},
        {"EMBERTSR", &embertsr::EmbertsrMain},
        {"NOTE", &shell::NoteMain, nullptr, ".EXE", shell::kNoteMaxParagraphs}};
    return platform::host::RunSession(
        argc, argv, {"COMMAND", &shell::CommandMain, nullptr, ".COM", shell::kCommandParagraphs},
        programs, &platform::host::CreateSdlHost);
}
