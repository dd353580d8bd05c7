// Script playback, time limit and snapshots of the headless host.
#include "platform/host/headless_host.h"

#include <cstdio>
#include <utility>

#include "platform/host/png_writer.h"

namespace platform::host {

ScriptPlayer::ScriptPlayer(std::vector<ScriptEvent> events, std::string programName)
    : events_(std::move(events)), programName_(std::move(programName)) {}

void ScriptPlayer::Play(Machine& m) {
    uint64_t nowMs = m.clock.NowUs() / 1000;
    while (next_ < events_.size() && events_[next_].atMs <= nowMs) {
        // Advance first: a snapshot or key may run program code that yields again.
        const ScriptEvent& ev = events_[next_++];
        Deliver(m, ev);
    }
}

void ScriptPlayer::Deliver(Machine& m, const ScriptEvent& ev) {
    switch (ev.kind) {
        case ScriptEvent::Kind::kKey:
            PressChord(m, ev.key);
            break;
        case ScriptEvent::Kind::kMouseMove:
            m.mouse.Motion(ev.dx, ev.dy);
            break;
        case ScriptEvent::Kind::kMouseButton:
            m.mouse.Button(ev.button, ev.down);
            break;
        case ScriptEvent::Kind::kSerial:
            if (!m.uart.Present(ev.port - 1)) m.uart.AddPort(ev.port - 1);
            m.uart.Receive(ev.port - 1, ev.byte);
            break;
        case ScriptEvent::Kind::kSnapshot:
            if (!WriteSnapshot(m, ev.file, programName_)) snapshotFailed_ = true;
            break;
    }
}

void CheckTimeLimit(const Machine& m, std::optional<uint64_t> limitMs) {
    if (limitMs && m.clock.NowUs() >= *limitMs * 1000) throw RunTimedOut{*limitMs};
}

HeadlessHost::HeadlessHost(ScriptPlayer& player, std::optional<uint64_t> timeoutMs)
    : player_(player), timeoutMs_(timeoutMs) {}

void HeadlessHost::Service(Machine& m) {
    player_.Play(m);
    CheckTimeLimit(m, timeoutMs_);
}

bool WriteSnapshot(Machine& m, const std::string& path, const std::string& programName) {
    Picture picture;
    CapturePicture(m, &picture);
    std::string error;
    if (WritePng(path, picture, &error)) return true;
    std::fprintf(stderr, "%s: %s\n", programName.c_str(), error.c_str());
    return false;
}

}  // namespace platform::host
