// Parser of headless input scripts.
#include "platform/host/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace platform::host {

namespace {

// Turns a script's text into a list of timed events, or into an error that names the file.
// LoadScript reads the whole file within a size limit and passes the text to ParseScript, which
// cuts it into lines and has ParseLine append the events of each. The list is then sorted by time,
// and only after that does CheckHeldKeys walk it, because whether a key is held depends on time
// order and not on file order. The first error ends the work and empties the list, so a script
// with an error carries no events.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Splits off the next blank-separated word of *rest.
std::string_view NextWord(std::string_view* rest) {
    // When only blanks are left, begin stops at the size and the word comes out empty, which
    // callers take as a missing argument.
    size_t begin = 0;
    while (begin < rest->size() && IsBlank((*rest)[begin])) ++begin;
    size_t end = begin;
    while (end < rest->size() && !IsBlank((*rest)[end])) ++end;
    // The blank that ended the word stays at the front of *rest; the type event relies on this to
    // find where its text starts.
    std::string_view word = rest->substr(begin, end - begin);
    *rest = rest->substr(end);
    return word;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Succeeds only when the whole word is a number that fits T: "12x", an empty word, or 300 for a
// uint8_t all fail, as does a minus sign for an unsigned T.
template <typename T>
bool ParseNumber(std::string_view word, T* out, int base = 10) {
    if (word.empty()) return false;
    const char* first = word.data();
    const char* last = word.data() + word.size();
    // from_chars does not accept a 0x prefix, so it is skipped here. A bare "0x" stays decimal and
    // fails below, since parsing stops at the x.
    if (base == 10 && word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        first += 2;
        base = 16;
    }
    auto [ptr, ec] = std::from_chars(first, last, *out, base);
    return ec == std::errc() && ptr == last;
}

std::string Printable(char c) {
    if (c >= 0x20 && c < 0x7F) return std::string("'") + c + "'";
    char buf[16];
    // The cast keeps a negative char from being sign-extended: byte E9h prints as 0xE9, not
    // 0xFFFFFFE9.
    std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned char>(c));
    return buf;
}

// Parses one non-blank, non-comment line into events; returns an error text.
std::string ParseLine(std::string_view line, int lineNo, std::vector<ScriptEvent>* out) {
    std::string_view rest = line;
    if (NextWord(&rest) != "at") return "expected 'at MS EVENT'";
    std::string_view msWord = NextWord(&rest);
    ScriptEvent ev;
    ev.line = lineNo;
    if (!ParseNumber(msWord, &ev.atMs)) return "bad time '" + std::string(msWord) + "'";
    std::string_view verb = NextWord(&rest);
    // Takes the next word off rest, so it may be called only after the event's own arguments have
    // been split off.
    auto noMore = [&]() -> std::string {
        std::string_view extra = NextWord(&rest);
        return extra.empty() ? std::string() : "unexpected '" + std::string(extra) + "'";
    };

    if (verb == "key" || verb == "keydown" || verb == "keyup") {
        std::string_view name = NextWord(&rest);
        if (name.empty()) return std::string(verb) + " needs a key name";
        std::string error;
        std::optional<KeyChord> chord = ParseKeyName(name, &error);
        if (!chord) return error;
        ev.kind = verb == "key"       ? ScriptEvent::Kind::kKey
                  : verb == "keydown" ? ScriptEvent::Kind::kKeyDown
                                      : ScriptEvent::Kind::kKeyUp;
        ev.key = *chord;
        // Kept as written so that CheckHeldKeys can quote it in its message.
        ev.keyName = std::string(name);
        if (std::string e = noMore(); !e.empty()) return e;
        out->push_back(ev);
        return {};
    }
    // substr clips at the end of a shorter verb, so the comparison is fine for a verb of any
    // length; past this test "type@" guarantees the five characters skipped below.
    if (verb == "type" || verb.substr(0, 5) == "type@") {
        uint64_t intervalMs = kTypeIntervalMs;
        if (verb != "type" && !ParseNumber(verb.substr(5), &intervalMs)) {
            return "bad typing interval '" + std::string(verb.substr(5)) + "'";
        }
        // The text is everything after one blank, so leading and inner blanks count.
        if (rest.empty() || !IsBlank(rest.front()) || rest.size() < 2) return "type needs text";
        // Further blanks are typed: two blanks after the verb give a text that starts with one.
        // Blanks at the end of the line are gone already, as ParseScript trims it.
        std::string_view text = rest.substr(1);
        // Gathered apart from *out, so a character that cannot be typed leaves no half-typed text
        // behind.
        std::vector<ScriptEvent> keys;
        for (size_t i = 0; i < text.size(); ++i) {
            std::optional<KeyChord> chord = KeyForCharacter(text[i]);
            if (!chord) return "cannot type character " + Printable(text[i]);
            ScriptEvent k = ev;
            k.kind = ScriptEvent::Kind::kKey;
            k.key = *chord;
            // "at 100 type abc" gives keys at 100, 110 and 120 ms. With type@0 all share one time,
            // and the stable sort keeps them in text order.
            k.atMs = ev.atMs + intervalMs * i;
            keys.push_back(k);
        }
        out->insert(out->end(), keys.begin(), keys.end());
        return {};
    }
    if (verb == "mouse") {
        std::string_view what = NextWord(&rest);
        if (what == "move") {
            std::string_view dx = NextWord(&rest);
            std::string_view dy = NextWord(&rest);
            ev.kind = ScriptEvent::Kind::kMouseMove;
            // A missing DX or DY is an empty word, which ParseNumber refuses; negative values pass
            // because both fields are signed.
            if (!ParseNumber(dx, &ev.dx) || !ParseNumber(dy, &ev.dy)) {
                return "mouse move needs DX DY as whole numbers";
            }
        } else if (what == "down" || what == "up") {
            std::string_view button = NextWord(&rest);
            ev.kind = ScriptEvent::Kind::kMouseButton;
            ev.down = what == "down";
            if (button == "left") {
                ev.button = 0;
            } else if (button == "right") {
                ev.button = 1;
            } else if (button == "middle") {
                ev.button = 2;
            } else {
                return "unknown mouse button '" + std::string(button) + "'";
            }
        } else {
            return "mouse needs move, down or up";
        }
        if (std::string e = noMore(); !e.empty()) return e;
        out->push_back(ev);
        return {};
    }
    if (verb == "serial") {
        std::string_view port = NextWord(&rest);
        std::string_view byte = NextWord(&rest);
        ev.kind = ScriptEvent::Kind::kSerial;
        if (!ParseNumber(port, &ev.port) || ev.port < 1 || ev.port > 4) {
            return "serial port must be 1 to 4";
        }
        // The field is a uint8_t, so 255 and 0xFF pass while 256 is out of range and refused.
        if (!ParseNumber(byte, &ev.byte)) return "bad byte '" + std::string(byte) + "'";
        if (std::string e = noMore(); !e.empty()) return e;
        out->push_back(ev);
        return {};
    }
    if (verb == "snapshot") {
        // The rest of the line is the name, so it may hold blanks inside, and no check for extra
        // words is made.
        std::string_view file = Trim(rest);
        if (file.empty()) return "snapshot needs a file name";
        ev.kind = ScriptEvent::Kind::kSnapshot;
        ev.file = std::string(file);
        out->push_back(ev);
        return {};
    }
    // An empty verb matches none of the branches above, so a line such as "at 100" arrives here.
    if (verb.empty()) return "event missing after the time";
    return "unknown event '" + std::string(verb) + "'";
}

// Follows the keys held in time order: a keyup must let go of a key that is
// down. Returns an error text with its line, empty when every keyup is sound.
std::string CheckHeldKeys(const std::vector<ScriptEvent>& events, std::string_view fileName) {
    // Used as a set: a key is added only when absent, and dropping one that is not held does
    // nothing.
    std::vector<PcKey> held;
    auto drop = [&](PcKey k) { held.erase(std::remove(held.begin(), held.end(), k), held.end()); };
    auto isHeld = [&](PcKey k) { return std::find(held.begin(), held.end(), k) != held.end(); };
    for (const ScriptEvent& ev : events) {
        switch (ev.kind) {
            case ScriptEvent::Kind::kKeyDown:
                for (PcKey k : ModifierKeys(ev.key)) {
                    if (!isHeld(k)) held.push_back(k);
                }
                if (!isHeld(ev.key.key)) held.push_back(ev.key.key);
                break;
            case ScriptEvent::Kind::kKeyUp:
                // Only the chord's main key must be held. Its modifiers are dropped below whether
                // or not they are down, even when another held chord brought them in.
                if (!isHeld(ev.key.key)) {
                    return std::string(fileName) + ":" + std::to_string(ev.line) + ": keyup " +
                           ev.keyName + " without a keydown before it";
                }
                drop(ev.key.key);
                for (PcKey k : ModifierKeys(ev.key)) drop(k);
                break;
            case ScriptEvent::Kind::kKey:
                // A later keyup of this key is then an error unless a new keydown comes first. The
                // chord's modifiers are left as they were.
                drop(ev.key.key);  // its break lets go of a held key
                break;
            default:
                break;
        }
    }
    return {};
}

}  // namespace

Script ParseScript(std::string_view text, std::string_view fileName) {
    Script script;
    int lineNo = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        // Without a newline nl is npos and substr takes all that is left, so a last line needs no
        // line end.
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Measured before trimming but without the CR, so indentation and comment lines count
        // towards the limit too.
        if (line.size() > kMaxScriptLine) {
            script.events.clear();
            script.error = std::string(fileName) + ":" + std::to_string(lineNo) +
                           ": line longer than " + std::to_string(kMaxScriptLine) + " characters";
            return script;
        }
        std::string_view content = Trim(line);
        if (content.empty() || content.front() == '#') continue;
        std::string error = ParseLine(line, lineNo, &script.events);
        // Checked after each line, so the list can pass the limit by no more than one line's
        // events before the script is refused.
        if (error.empty() && script.events.size() > kMaxScriptEvents) {
            error = "more than " + std::to_string(kMaxScriptEvents) + " events";
        }
        if (!error.empty()) {
            script.events.clear();
            script.error = std::string(fileName) + ":" + std::to_string(lineNo) + ": " + error;
            return script;
        }
    }
    // Stability matters for a keydown and keyup at the same millisecond: they must stay in file
    // order for the check below and for playing.
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.atMs < b.atMs; });
    if (std::string error = CheckHeldKeys(script.events, fileName); !error.empty()) {
        script.events.clear();
        script.error = error;
    }
    return script;
}

Script LoadScript(const std::string& path) {
    Script failed;
    // O_NONBLOCK: a FIFO given as the script must not hold the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        failed.error = "cannot read script " + path + ": " + std::strerror(errno);
        return failed;
    }
    struct stat st {};
    // Asks about the open descriptor rather than the path, so what is checked is what gets read. A
    // directory can be opened for reading and is refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        failed.error = "script " + path + " is not a regular file";
        return failed;
    }
    const std::string tooLarge =
        "script " + path + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
    // Refused before the buffer is allocated, so the file's size cannot ask for more than the
    // limit plus one byte.
    if (static_cast<uint64_t>(st.st_size) > kMaxScriptBytes) {
        ::close(fd);
        failed.error = tooLarge;
        return failed;
    }
    // Read to one byte past the limit, for a file that grows while it is read.
    std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t got = 0;
    for (;;) {
        // An unchanged file leaves one byte free, and the next read reports its end without
        // growing the buffer. A growing file doubles it up to the limit plus one; once that is
        // full, the loop ends and the check below refuses the file.
        if (got == text.size()) {
            if (text.size() > kMaxScriptBytes) break;
            text.resize(std::min<size_t>(text.size() * 2, kMaxScriptBytes + 1));
        }
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close may change errno.
            const int err = errno;
            ::close(fd);
            failed.error = "cannot read script " + path + ": " + std::strerror(err);
            return failed;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got > kMaxScriptBytes) {
        failed.error = tooLarge;
        return failed;
    }
    // Cuts off the unused zero bytes, which the parser would otherwise read as script text.
    text.resize(got);
    return ParseScript(text, path);
}

}  // namespace platform::host
