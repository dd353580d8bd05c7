// Script playback, time limit and snapshots of the headless host.
#include "platform/host/headless_host.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "platform/host/png_writer.h"
#include "platform/host/text_screen.h"

namespace platform::host {

// Each host turn plays the script up to the present machine time and then tests the limit, so
// events due at the limit itself are still delivered. Keys that stay down are kept in held_, which
// decides the breaks sent later. After a chord or keydown the BIOS ring is compared with its
// earlier state to find the word to wait for. Snapshots become text or PNG by their file name, and
// a failed one sets a flag while playback goes on.
ScriptPlayer::ScriptPlayer(std::vector<ScriptEvent> events, std::string programName)
    : events_(std::move(events)), programName_(std::move(programName)) {}

void ScriptPlayer::Play(Machine& m) {
    uint64_t nowUs = m.clock.NowUs();
    bool lettingGo =
        std::any_of(held_.begin(), held_.end(), [](const HeldKey& h) { return h.lettingGo; });
    if (lettingGo && (nowUs >= letGoAtUs_ || AwaitedKeyTaken(m))) LetGo(m);
    // Script times are milliseconds and the clock counts microseconds: an event at 250 is due from
    // 250,000 on.
    while (next_ < events_.size() && events_[next_].atMs * 1000 <= nowUs) {
        // Advance first: a snapshot or key may run program code that yields again.
        const ScriptEvent& ev = events_[next_++];
        // Several events can be due in one turn. Without this the modifiers of one chord would
        // still be down for the next key.
        LetGo(m);
        // The hold runs from delivery, not from the script's time: an event due at 250 ms but
        // played at 260 ms holds its modifiers until 360 ms at the latest.
        letGoAtUs_ = nowUs + kHoldUs;
        Deliver(m, ev);
    }
    if (next_ >= events_.size()) {
        // No keyup is coming: what is still down goes up as a chord's modifiers do.
        for (HeldKey& h : held_) h.lettingGo = true;
    }
}

void ScriptPlayer::Deliver(Machine& m, const ScriptEvent& ev) {
    switch (ev.kind) {
        case ScriptEvent::Kind::kKey:
            Chord(m, ev.key);
            break;
        case ScriptEvent::Kind::kKeyDown:
            KeyDown(m, ev.key);
            break;
        case ScriptEvent::Kind::kKeyUp:
            KeyUp(m, ev.key);
            break;
        case ScriptEvent::Kind::kMouseMove:
            m.mouse.Motion(ev.dx, ev.dy);
            break;
        case ScriptEvent::Kind::kMouseButton:
            m.mouse.Button(ev.button, ev.down);
            break;
        case ScriptEvent::Kind::kSerial:
            // The script counts ports from 1 and the uart from 0. A port the machine lacks is
            // added when its first byte comes.
            if (!m.uart.Present(ev.port - 1)) m.uart.AddPort(ev.port - 1);
            m.uart.Receive(ev.port - 1, ev.byte);
            break;
        case ScriptEvent::Kind::kSnapshot:
            if (!WriteSnapshot(m, ev.file, programName_)) snapshotFailed_ = true;
            break;
    }
}

// Modifiers already held (by a keydown) are neither pressed again nor let go.
void ScriptPlayer::Chord(Machine& m, const KeyChord& chord) {
    // The ring's state has to be read before the first key goes in, since AwaitStoredKey tells a
    // stored word by the change.
    uint16_t head = m.memory.Bda16(bda::kKbdHead);
    uint16_t tail = m.memory.Bda16(bda::kKbdTail);
    for (PcKey k : ModifierKeys(chord)) {
        if (!Holds(k)) Press(m, k, true);
    }
    m.KeyEvent(chord.key.scan, chord.key.extended, false);
    m.KeyEvent(chord.key.scan, chord.key.extended, true);
    // A key held by a keydown is let go by this break too.
    held_.erase(std::remove_if(held_.begin(), held_.end(),
                               [&](const HeldKey& h) { return h.key == chord.key; }),
                held_.end());
    AwaitStoredKey(m, head, tail);
}

void ScriptPlayer::KeyDown(Machine& m, const KeyChord& chord) {
    uint16_t head = m.memory.Bda16(bda::kKbdHead);
    uint16_t tail = m.memory.Bda16(bda::kKbdTail);
    for (PcKey k : ModifierKeys(chord)) {
        if (!Holds(k)) Press(m, k, false);
    }
    if (Holds(chord.key)) {
        // No second entry goes into held_, so a single keyup still releases the key.
        m.KeyEvent(chord.key.scan, chord.key.extended, false);  // a repeat
    } else {
        Press(m, chord.key, false);
    }
    AwaitStoredKey(m, head, tail);
}

void ScriptPlayer::KeyUp(Machine& m, const KeyChord& chord) {
    // The key goes up before its modifiers, and these in the reverse of the order they were
    // pressed.
    Release(m, chord.key);
    std::vector<PcKey> modifiers = ModifierKeys(chord);
    for (auto k = modifiers.rbegin(); k != modifiers.rend(); ++k) Release(m, *k);
}

void ScriptPlayer::Press(Machine& m, PcKey key, bool lettingGo) {
    m.KeyEvent(key.scan, key.extended, false);
    held_.push_back(HeldKey{key, lettingGo});
}

// Sends a break only for a key that is down.
void ScriptPlayer::Release(Machine& m, PcKey key) {
    auto it =
        std::find_if(held_.begin(), held_.end(), [&](const HeldKey& h) { return h.key == key; });
    if (it == held_.end()) return;
    // The entry goes before the break is sent, because a key event may run program code that
    // yields back into Play.
    held_.erase(it);
    m.KeyEvent(key.scan, key.extended, true);
}

bool ScriptPlayer::Holds(PcKey key) const {
    return std::any_of(held_.begin(), held_.end(), [&](const HeldKey& h) { return h.key == key; });
}

void ScriptPlayer::LetGo(Machine& m) {
    // Going backwards gives the last-pressed-first order, and erasing an entry leaves the lower
    // indexes valid.
    for (size_t i = held_.size(); i-- > 0;) {
        if (!held_[i].lettingGo) continue;
        PcKey key = held_[i].key;
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
        m.KeyEvent(key.scan, key.extended, true);
    }
    // A leftover offset would be tested against the next chord's modifiers and could let them go
    // too early.
    awaited_.reset();
}

// The BIOS ring buffer in the data area: words from head up to tail, wrapping
// from the buffer's end to its start. A key typed moves the tail; Ctrl+Break
// empties the ring before it stores its word, so the head may move as well.
void ScriptPlayer::AwaitStoredKey(const Machine& m, uint16_t headBefore, uint16_t tailBefore) {
    uint16_t head = m.memory.Bda16(bda::kKbdHead);
    uint16_t tail = m.memory.Bda16(bda::kKbdTail);
    // With no word stored, or an empty ring, there is nothing to wait for, and the next event or
    // the hold time ends the hold.
    if ((head == headBefore && tail == tailBefore) || head == tail) return;
    uint16_t start = m.memory.Bda16(bda::kKbdBufStart);
    uint16_t end = m.memory.Bda16(bda::kKbdBufEnd);
    // The tail points just past the newest two-byte word. In a ring from 0x1E to 0x3E, tail 0x20
    // gives 0x1E, and tail 0x1E has wrapped, so the word is at 0x3C.
    awaited_ = static_cast<uint16_t>((tail == start ? end : tail) - 2);
}

bool ScriptPlayer::AwaitedKeyTaken(const Machine& m) const {
    if (!awaited_) return false;
    uint16_t head = m.memory.Bda16(bda::kKbdHead);
    uint16_t tail = m.memory.Bda16(bda::kKbdTail);
    // When the head lies above the tail the words wrap: with head 0x3A and tail 0x20, 0x3C and
    // 0x1E are still waiting and 0x22 is not. Equal head and tail mean an empty ring, so the word
    // counts as taken.
    bool inRing = head <= tail ? (*awaited_ >= head && *awaited_ < tail)
                               : (*awaited_ >= head || *awaited_ < tail);
    return !inRing;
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

namespace {
bool EndsWithTxt(const std::string& path) {
    // A shorter name would make the unsigned size() - 4 wrap round and substr throw.
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return end == ".txt";
}

bool WriteTextSnapshot(const Machine& m, const std::string& path, const std::string& programName) {
    // The mode is tested before the file is opened, so a refused snapshot leaves an existing file
    // untouched.
    if (!InTextMode(m)) {
        std::fprintf(stderr, "%s: cannot write %s: the screen is in a graphics mode\n",
                     programName.c_str(), path.c_str());
        return false;
    }
    TextScreen screen;
    CaptureTextScreen(m, &screen);
    std::string text = TextSnapshot(screen);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool written = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered text may reach the disk only at the close, so a failing fclose counts as a failed
    // write.
    if (f != nullptr && std::fclose(f) != 0) written = false;
    if (!written) std::fprintf(stderr, "%s: cannot write %s\n", programName.c_str(), path.c_str());
    return written;
}
}  // namespace

bool WriteSnapshot(Machine& m, const std::string& path, const std::string& programName) {
    if (EndsWithTxt(path)) return WriteTextSnapshot(m, path, programName);
    Picture picture;
    CapturePicture(m, &picture);
    std::string error;
    if (WritePng(path, picture, &error)) return true;
    std::fprintf(stderr, "%s: %s\n", programName.c_str(), error.c_str());
    return false;
}

}  // namespace platform::host
