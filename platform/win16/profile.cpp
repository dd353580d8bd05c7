// Private profile strings over INI text.
#include "platform/win16/profile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace platform::win16 {

namespace {

// A CR is not a blank here; Trim strips it separately, and from the back only.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Shrinks the view without copying, so the result points into the caller's text and must not
// outlive it. A text of blanks alone gives an empty view.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The size test comes first because std::equal reads as many characters of b as a has. The casts
// keep bytes above 7Fh from reaching std::toupper as negative numbers.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// One line of the text: where it begins, its content without the line end, and
// where the next one begins.
struct Line {
    // Offsets into the INI text. The line end lies between begin + text.size() and next, which
    // lets ProfileSet replace a line's content and leave its end alone.
    size_t begin = 0;
    std::string_view text;
    size_t next = 0;
};

std::vector<Line> Lines(std::string_view ini) {
    std::vector<Line> out;
    size_t pos = 0;
    // For "a=1\r\nb" this gives {0, "a=1", 5} and {5, "b", 6}: the last line needs no line end,
    // and its next is then the size of the text.
    while (pos < ini.size()) {
        size_t nl = ini.find('\n', pos);
        size_t end = nl == std::string_view::npos ? ini.size() : nl;
        size_t next = nl == std::string_view::npos ? ini.size() : nl + 1;
        std::string_view text = ini.substr(pos, end - pos);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        out.push_back({pos, text, next});
        pos = next;
    }
    return out;
}

// The section a line opens, or nothing.
bool SectionName(std::string_view line, std::string_view* name) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') return false;
    // What follows the bracket is ignored: "[ Games ] old" opens "Games".
    size_t close = t.find(']');
    if (close == std::string_view::npos) return false;
    *name = Trim(t.substr(1, close - 1));
    return true;
}

// The key and value of a line inside a section, or nothing.
bool KeyValue(std::string_view line, std::string_view* key, std::string_view* value) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';') return false;
    // The first '=' splits the line, so a value may hold more of them: "cmd=a=b" has the value
    // "a=b".
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Trim(t.substr(0, eq));
    *value = Trim(t.substr(eq + 1));
    return true;
}

}  // namespace

int CopyCut(std::string_view text, char* buf, int size) {
    if (buf == nullptr || size <= 0) return 0;
    // One byte is kept for the NUL: "HELLO" with size 4 copies "HEL" and returns 3.
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return static_cast<int>(n);
}

bool ProfileFind(std::string_view ini, std::string_view app, std::string_view key,
                 std::string* value) {
    // Lines before the first header belong to no section. When a matching section lacks the key,
    // the search goes on into a later one of the same name.
    bool inSection = false;
    for (const Line& line : Lines(ini)) {
        std::string_view name;
        if (SectionName(line.text, &name)) {
            inSection = SameText(name, app);
            continue;
        }
        std::string_view k, v;
        if (!inSection || !KeyValue(line.text, &k, &v) || !SameText(k, key)) continue;
        // The length test keeps a value that is one lone quote from being taken as both ends of a
        // pair.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
            v = v.substr(1, v.size() - 2);
        }
        *value = std::string(v);
        return true;
    }
    return false;
}

int ProfileGet(const std::string* ini, std::string_view app, std::string_view key, const char* def,
               char* buf, int size) {
    std::string value;
    // A key with an empty value counts as found, so it gives "" and not the default.
    if (ini == nullptr || !ProfileFind(*ini, app, key, &value)) {
        std::string_view d = def != nullptr ? def : "";
        while (!d.empty() && IsBlank(d.back())) d.remove_suffix(1);
        value = std::string(d);
    }
    return CopyCut(value, buf, size);
}

std::string ProfileSet(std::string_view ini, std::string_view app, std::string_view key,
                       std::string_view value) {
    const std::vector<Line> lines = Lines(ini);
    const std::string eol =
        ini.find("\r\n") != std::string_view::npos || ini.find('\n') == std::string_view::npos
            ? "\r\n"
            : "\n";
    const std::string keyLine = std::string(key) + "=" + std::string(value);
    std::string out(ini);

    bool inSection = false;
    bool found = false;
    size_t insertAt = 0;  // just past the matching section's last non-blank line
    for (const Line& line : lines) {
        std::string_view name;
        if (SectionName(line.text, &name)) {
            // The header after the first matching section ends the search, so a missing key is
            // added to that section.
            if (found) break;
            inSection = SameText(name, app);
            if (inSection) {
                found = true;
                insertAt = line.next;
            }
            continue;
        }
        if (!inSection) continue;
        std::string_view k, v;
        if (KeyValue(line.text, &k, &v) && SameText(k, key)) {
            size_t end = line.begin + line.text.size();
            out.replace(line.begin, end - line.begin, keyLine);
            return out;
        }
        // Blank lines before the next header stay below the added key; a comment line counts as
        // content and stays above it.
        if (!Trim(line.text).empty()) insertAt = line.next;
    }
    if (found) {
        // A section on the file's last line without a line end gets one first.
        std::string add = keyLine + eol;
        if (insertAt == out.size() && !out.empty() && out.back() != '\n') add = eol + add;
        out.insert(insertAt, add);
        return out;
    }
    // An empty text becomes "[app]\r\nkey=value\r\n".
    if (!out.empty() && out.back() != '\n') out += eol;
    out += "[" + std::string(app) + "]" + eol + keyLine + eol;
    return out;
}

}  // namespace platform::win16
