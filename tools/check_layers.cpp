// The layering check: reads the layer table (tools/layers.txt) and every C++
// file under the layered folders, and reports each #include that reaches a
// layer its file may not stand on, names a header outside every layer, or
// brings in the host system's headers outside the layers allowed to. Prints
// "file:line: what" for each and exits 1 if there was any. Knows nothing of
// the build; tests, benchmarks and tools are not layered.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One line of the table: a name, its paths, a colon standing alone, then the layers it may
// include. For example "ui src/ui/ : base" lets files under src/ui/ include headers of base and of
// ui itself.
struct Layer {
    std::string name;
    // An entry is a folder if it ends in '/', a file-name ending if it starts with '*', and
    // otherwise one exact file.
    std::vector<std::string> paths;
    // Only direct permissions count: if a allows b and b allows c, a still may not include c
    // unless it lists c too.
    std::set<std::string> allowed;
    bool system = false;
    bool generated = false;  // its headers are made by the build, not in the sources
};

struct Table {
    std::vector<Layer> layers;
    // An entry ending in '*' matches by prefix, one ending in '/' matches a whole folder, and
    // anything else must be equal.
    std::vector<std::string> systemHeaders;
    std::vector<std::string> roots;  // top folders that hold layered code
};

bool StartsWith(const std::string& s, const std::string& p) {
    return s.compare(0, p.size(), p) == 0;
}

// The size test must come first: with a shorter s the unsigned subtraction would wrap and compare
// would throw.
bool EndsWith(const std::string& s, const std::string& p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// Fills t in two passes, since a layer may name one that stands further down. On false a message
// has been printed and t may be partly filled, so the caller must not use it.
bool ReadTable(const fs::path& file, Table& t) {
    std::ifstream in(file);
    if (!in) {
        std::cerr << file.string() << ": cannot read the layer table\n";
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string word;
        // Only a '#' that starts the first word makes a comment; later in a line it is read as
        // part of a path or layer name.
        if (!(words >> word) || word[0] == '#') continue;
        if (word == "system:") {
            while (words >> word) t.systemHeaders.push_back(word);
            continue;
        }
        Layer layer{word, {}, {}, false, false};
        bool afterColon = false;
        while (words >> word) {
            // The colon counts only as a word of its own. The two flags may stand on either side
            // of it.
            if (word == ":") {
                afterColon = true;
            } else if (word == "+system") {
                layer.system = true;
            } else if (word == "+generated") {
                layer.generated = true;
            } else if (afterColon) {
                layer.allowed.insert(word);
            } else {
                layer.paths.push_back(word);
            }
        }
        // Nothing after the colon is valid: such a layer may include only its own headers.
        if (!afterColon || layer.paths.empty()) {
            std::cerr << file.string() << ":" << number << ": expected: name paths : layers\n";
            return false;
        }
        t.layers.push_back(layer);
    }
    for (const Layer& l : t.layers) {
        for (const std::string& a : l.allowed) {
            if (std::none_of(t.layers.begin(), t.layers.end(),
                             [&](const Layer& o) { return o.name == a; })) {
                std::cerr << file.string() << ": layer " << l.name << " names unknown layer " << a
                          << "\n";
                return false;
            }
        }
        for (const std::string& p : l.paths) {
            // A pattern has no top folder, so it adds no root; it applies only to files under the
            // roots that other paths give.
            if (p[0] == '*') continue;
            // "src/ui/" gives "src". A path without a slash gives itself, so a root can also be a
            // single file, which main handles.
            std::string top = p.substr(0, p.find('/'));
            if (std::find(t.roots.begin(), t.roots.end(), top) == t.roots.end()) {
                t.roots.push_back(top);
            }
        }
    }
    return true;
}

// The layer a root-relative path belongs to: a file-name pattern first, then
// the longest folder or file path.
const Layer* LayerOf(const Table& t, const std::string& path) {
    // The result points into t.layers, so the table must not change while it is in use. Null means
    // that no layer claims the path.
    const Layer* best = nullptr;
    size_t bestLength = 0;
    for (const Layer& l : t.layers) {
        for (const std::string& p : l.paths) {
            if (p[0] == '*') {
                // A matching pattern wins at once, in table order, even over a longer folder path
                // found before it.
                if (EndsWith(path, p.substr(1))) return &l;
                continue;
            }
            bool match = p.back() == '/' ? StartsWith(path, p) : path == p;
            // With src/ and src/ui/ in the table, src/ui/a.h matches both, and the length of 7
            // beats 4. Of equal lengths the first in the table stays.
            if (match && p.size() > bestLength) {
                best = &l;
                bestLength = p.size();
            }
        }
    }
    return best;
}

bool IsSystemHeader(const Table& t, const std::string& header) {
    for (const std::string& h : t.systemHeaders) {
        if (h.back() == '*') {
            if (StartsWith(header, h.substr(0, h.size() - 1))) return true;
        } else if (h.back() == '/' ? StartsWith(header, h) : header == h) {
            return true;
        }
    }
    return false;
}

// Returns the number of faults printed. The scan goes line by line without preprocessing, so
// includes in every branch of an #if are checked.
int CheckFile(const Table& t, const fs::path& root, const std::string& rel) {
    const Layer* own = LayerOf(t, rel);
    if (own == nullptr) return 0;
    std::ifstream in(root / rel);
    std::string line;
    int number = 0;
    int faults = 0;
    // The line number is captured by reference, so each report names the line being read at that
    // moment.
    auto report = [&](const std::string& what) {
        std::cout << rel << ":" << number << ": " << what << "\n";
        ++faults;
    };
    while (std::getline(in, line)) {
        ++number;
        size_t hash = line.find_first_not_of(" \t");
        if (hash == std::string::npos || line[hash] != '#') continue;
        size_t word = line.find_first_not_of(" \t", hash + 1);
        if (word == std::string::npos || line.compare(word, 7, "include") != 0) continue;
        size_t open = line.find_first_of("\"<", word + 7);
        // An include through a macro has neither a quote nor a bracket and is passed over.
        if (open == std::string::npos) continue;
        char close = line[open] == '"' ? '"' : '>';
        size_t end = line.find(close, open + 1);
        if (end == std::string::npos) continue;
        std::string header = line.substr(open + 1, end - open - 1);
        if (close == '>') {
            // Other headers in angle brackets, such as those of the standard library, are open to
            // every layer.
            if (!own->system && IsSystemHeader(t, header)) {
                report("<" + header + "> is a host system header; only the hosts may include it");
            }
            continue;
        }
        // The quoted name is looked up from the project root, not from the including file's
        // folder, so a bare name of a neighbouring header is reported. Headers of a generated
        // layer need not exist on disk.
        const Layer* target = LayerOf(t, header);
        if (target == nullptr || (!target->generated && !fs::exists(root / header))) {
            report("\"" + header +
                   "\" is not a header of any layer (name it from the project root)");
        } else if (target != own && own->allowed.count(target->name) == 0) {
            report(own->name + " may not include " + target->name + " (\"" + header + "\")");
        }
    }
    return faults;
}

}  // namespace

// Exits with 2 for a wrong call or an unusable table, 1 for broken layers and 0 otherwise, so a
// caller can tell a failed check from one that never ran.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: check_layers PROJECT_ROOT\n";
        return 2;
    }
    const fs::path root = argv[1];
    Table table;
    if (!ReadTable(root / "tools" / "layers.txt", table)) return 2;
    std::vector<std::string> files;
    for (const std::string& top : table.roots) {
        if (!fs::is_directory(root / top)) {
            if (fs::is_regular_file(root / top)) files.push_back(top);
            continue;
        }
        for (const auto& e : fs::recursive_directory_iterator(root / top)) {
            std::string ext = e.path().extension().string();
            if (e.is_regular_file() && (ext == ".h" || ext == ".cpp")) {
                // Table paths are relative to the root and use forward slashes, so the names are
                // brought to that form before they are compared.
                files.push_back(fs::relative(e.path(), root).generic_string());
            }
        }
    }
    // Directory iteration has no fixed order; sorting keeps the reports the same from run to run.
    std::sort(files.begin(), files.end());
    int faults = 0;
    for (const std::string& f : files) faults += CheckFile(table, root, f);
    if (faults != 0) {
        std::cout << faults << " include(s) break the layers of tools/layers.txt\n";
        return 1;
    }
    std::cout << files.size() << " files keep to their layers\n";
    return 0;
}
