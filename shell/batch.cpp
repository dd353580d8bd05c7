// Batch files: reading one through DOS, running its lines with %0-%9, %NAME%
// and %% replaced, echoing them while ECHO is on, and the commands that only
// mean something there (GOTO, SHIFT) or mostly there (IF, CALL).
#include <charconv>

#include "platform/pc.h"
#include "shell/shell.h"

namespace shell {

using platform::Regs;

namespace {

// The label a line names (":LOOP rest" -> "LOOP"), upper case, at most 8
// characters as DOS compares them; nothing when the line is no label.
std::optional<std::string> LabelOf(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != ':') return std::nullopt;
    line.remove_prefix(1);
    size_t end = line.find_first_of(" \t");
    return Upper(line.substr(0, std::min<size_t>(end, 8)));
}

// Splits off the first word of s.
std::string_view TakeWord(std::string_view& s) {
    s = Trim(s);
    size_t end = s.find_first_of(" \t");
    std::string_view word = s.substr(0, end);
    s = end == std::string_view::npos ? std::string_view{} : Trim(s.substr(end));
    return word;
}

}  // namespace

void Shell::RunBatch(const std::string& path, const std::vector<std::string>& args, int depth) {
    if (depth > kBatchDepth) {
        PrintLine("Batch files nested too deeply");
        return;
    }
    const std::optional<uint16_t> open = OpenForReading(path);
    if (!open) return;
    const uint16_t handle = *open;
    std::string text;
    for (;;) {
        const Regs r = ReadTransfer(handle);
        if (r.carry() || r.ax == 0) break;
        for (uint16_t i = 0; i < r.ax; ++i) {
            text += static_cast<char>(m_.memory.Read8(seg_, static_cast<uint16_t>(kTransfer + i)));
        }
    }
    Close(handle);
    if (size_t eof = text.find('\x1A'); eof != std::string::npos) text.resize(eof);

    Batch batch;
    batch.args = args;
    for (size_t from = 0; from < text.size();) {
        size_t nl = text.find_first_of("\r\n", from);
        batch.lines.push_back(text.substr(from, nl - from));
        if (nl == std::string::npos) break;
        from = nl + (text.compare(nl, 2, "\r\n") == 0 ? 2 : 1);
    }
    batches_.push_back(&batch);
    while (batch.next < batch.lines.size() && !batch.done && !exit_ && !broken_) {
        const std::string& raw = batch.lines[batch.next++];
        if (Trim(raw).empty() || LabelOf(raw)) continue;
        std::string line = Expand(raw, batch);
        bool quiet = !Trim(line).empty() && Trim(line).front() == '@';
        if (echo_ && !quiet) {
            Print("\r\n");
            Prompt();
            PrintLine(line);
        }
        Execute(line, depth);
    }
    batches_.pop_back();
}

// %NAME% from the environment, %0-%9 the batch file's arguments, %% a %.
std::string Shell::Expand(std::string_view raw, const Batch& batch) const {
    std::string line;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            line += raw[i];
        } else if (i + 1 < raw.size() && raw[i + 1] == '%') {
            line += '%';
            ++i;
        } else if (i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '9') {
            size_t k = static_cast<size_t>(raw[i + 1] - '0');
            if (k < batch.args.size()) line += batch.args[k];
            ++i;
        } else if (size_t shut = raw.find('%', i + 1); shut != std::string_view::npos) {
            line += GetVariable(raw.substr(i + 1, shut - i - 1)).value_or("");
            i = shut;
        }
    }
    return line;
}

// IF [NOT] ERRORLEVEL n command, IF [NOT] EXIST file command, IF [NOT] a==b command.
void Shell::If(std::string_view args, int depth) {
    std::string_view rest = Trim(args);
    std::string_view condition = rest;  // what follows NOT
    std::string_view word = TakeWord(rest);
    bool negate = false;
    if (Upper(word) == "NOT") {
        negate = true;
        condition = rest;
        word = TakeWord(rest);
    }
    bool holds = false;
    const std::string keyword = Upper(word);
    if (keyword == "ERRORLEVEL") {
        std::string_view number = TakeWord(rest);
        unsigned level = 0;
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), level);
        if (number.empty() || ec != std::errc{} || end != number.data() + number.size() ||
            rest.empty()) {
            PrintLine("Syntax error");
            return;
        }
        holds = errorLevel_ >= level;
    } else if (keyword == "EXIST") {
        std::string file(TakeWord(rest));
        if (file.empty() || rest.empty()) {
            PrintLine("Syntax error");
            return;
        }
        holds = !Find(file, 0).empty();
    } else {
        // The strings around "==", each up to a blank.
        std::string_view all = condition;
        size_t eq = all.find("==");
        if (eq == std::string_view::npos) {
            PrintLine("Syntax error");
            return;
        }
        std::string_view left = Trim(all.substr(0, eq));
        rest = all.substr(eq + 2);
        std::string_view right = TakeWord(rest);
        if (left.find_first_of(" \t") != std::string_view::npos || rest.empty()) {
            PrintLine("Syntax error");
            return;
        }
        holds = left == right;
    }
    if (holds != negate) Execute(rest, depth);
}

void Shell::Goto(std::string_view args) {
    if (batches_.empty()) return;
    Batch& batch = *batches_.back();
    std::string_view rest = args;
    std::string_view word = TakeWord(rest);
    if (!word.empty() && word.front() == ':') word.remove_prefix(1);
    const std::string label = Upper(word.substr(0, std::min<size_t>(word.size(), 8)));
    for (size_t i = 0; i < batch.lines.size(); ++i) {
        if (LabelOf(batch.lines[i]) == label) {
            batch.next = i + 1;
            return;
        }
    }
    PrintLine("Label not found");
    batch.done = true;
}

void Shell::Shift() {
    if (batches_.empty()) return;
    std::vector<std::string>& args = batches_.back()->args;
    if (!args.empty()) args.erase(args.begin());
}

// Runs a batch file and comes back; anything else runs as it would alone.
void Shell::Call(std::string_view args, int depth) {
    std::string_view rest = args;
    std::string word(TakeWord(rest));
    if (word.empty()) return;
    if (!RunProgram(word, rest, depth, true)) PrintLine("Bad command or file name");
}

}  // namespace shell
