// The shell's environment block (its strings, then the word 1 and the
// program's path, in the block DOS gave it) and the commands that change it,
// SET and PATH.
#include <algorithm>

#include "platform/pc.h"
#include "shell/shell.h"

namespace shell {

std::vector<std::string> Shell::Environment() const {
    uint16_t env = m_.memory.Read16(psp_, platform::psp::kEnvironment);
    std::vector<std::string> out;
    if (env == 0) return out;
    uint16_t off = 0;
    for (;;) {
        std::string s = GetString(env, off, 0x8000);
        if (s.empty()) break;
        // Steps over the string and its zero; the empty string that ends the list stops the loop
        // before it.
        off = static_cast<uint16_t>(off + s.size() + 1);
        out.push_back(std::move(s));
    }
    return out;
}

// Rewrites the block in place, keeping the program's path after the strings.
bool Shell::SetEnvironment(const std::vector<std::string>& strings) {
    uint16_t env = m_.memory.Read16(psp_, platform::psp::kEnvironment);
    if (env == 0) return false;
    uint16_t off = 0;
    for (;;) {
        std::string s = GetString(env, off, 0x8000);
        // Unlike in Environment, the step comes before the test, so off ends up behind the final
        // zero: for "A=1" alone at 5, with the word 1 there and the path at 7.
        off = static_cast<uint16_t>(off + s.size() + 1);
        if (s.empty()) break;
    }
    // Read before anything is written, since the new strings may cover the place where it stands.
    std::string program = GetString(env, static_cast<uint16_t>(off + 2), 128);
    const std::string block = platform::EncodeEnvironment(strings, program);
    // The control block one paragraph below the environment holds its size in paragraphs at offset
    // 3. Too long a block is refused before the first write, so the old strings stay whole.
    const uint32_t room = uint32_t{m_.memory.Read16(static_cast<uint16_t>(env - 1), 3)} * 16;
    if (block.size() > room) return false;
    for (size_t i = 0; i < block.size(); ++i) {
        m_.Write8(env, static_cast<uint16_t>(i), static_cast<uint8_t>(block[i]));
    }
    return true;
}

std::optional<std::string> Shell::GetVariable(std::string_view name) const {
    // The "=" is part of the key, so looking for PATH doesn't find PATHX.
    std::string key = Upper(name) + "=";
    for (const std::string& s : Environment()) {
        if (s.compare(0, key.size(), key) == 0) return s.substr(key.size());
    }
    return std::nullopt;
}

bool Shell::SetVariable(const std::string& name, std::string_view value) {
    std::string key = Upper(name) + "=";
    std::vector<std::string> strings = Environment();
    std::erase_if(strings,
                  [&](const std::string& s) { return s.compare(0, key.size(), key) == 0; });
    // An empty value only removes the variable; a changed one moves to the end of the list.
    if (!value.empty()) strings.push_back(key + std::string(value));
    return SetEnvironment(strings);
}

void Shell::Set(std::string_view args) {
    if (args.empty()) {
        for (const std::string& s : Environment()) PrintLine(s);
        return;
    }
    size_t eq = args.find('=');
    if (eq == std::string_view::npos || eq == 0) {
        PrintLine("Syntax error");
        return;
    }
    // The name is trimmed but the value is not, so "SET X = 1" stores " 1". The first "=" splits,
    // and later ones belong to the value.
    if (!SetVariable(std::string(Trim(args.substr(0, eq))), args.substr(eq + 1))) {
        PrintLine("Out of environment space");
    }
}

void Shell::Path(std::string_view args) {
    if (args.empty()) {
        std::optional<std::string> path = GetVariable("PATH");
        PrintLine(path ? "PATH=" + *path : "No Path");
        return;
    }
    // A lone semicolon removes the variable, after which only the current directory is searched.
    if (!SetVariable("PATH", args == ";" ? "" : Upper(args))) PrintLine("Out of environment space");
}

}  // namespace shell
