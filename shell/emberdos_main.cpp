// The emberdos executable: a DOS session, COMMAND.COM with the programs there
// are (NOTE, the editor, among them), in the terminal (a window for graphics modes) or --headless.
#include "demo/vgademo.h"
#include "ember/app/saver.h"
#include "embertsr/tmain.h"
#include "heronmsg/heronmsg.h"
#include "platform/host/runner.h"
#include "platform/host/sdl_host.h"
#include "shell/command.h"
#include "shell/note.h"

int main(int argc, char** argv) {
    using platform::host::ProgramInfo;
    const std::vector<ProgramInfo> programs = {
        {"EMBER", &ember::EmberMain},
        {"VGADEMO", &vgademo::VgaDemoMain},
        {"HERONMSG", &heronmsg::HeronMsgMain},
        {"EMBERTSR", &embertsr::EmbertsrMain},
        {"NOTE", &NoteMain, nullptr, ".EXE", kNoteMaxParagraphs}};
    return platform::host::RunSession(
        argc, argv, {"COMMAND", &CommandMain, nullptr, ".COM", kCommandParagraphs}, programs,
        &platform::host::CreateSdlHost);
}
