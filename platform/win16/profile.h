// Private profile strings over the text of an INI file, with the rules of
// Windows 3.x: "[section]" lines open sections, "key=value" lines inside them
// hold values, sections and keys match without regard to case, blanks around
// keys and values do not count, a value in one pair of matching quotes loses
// them, lines beginning with ";" are comments. The first matching section and
// key win. Both back ends of the Windows calls read and write their files
// through these; this file knows no file system.
#pragma once

#include <string>
#include <string_view>

namespace platform::win16 {

// Copies text into buf cut to size - 1 characters and NUL-terminated; returns
// how many characters it copied (0, and nothing written, when size <= 0).
int CopyCut(std::string_view text, char* buf, int size);

// The value of key in section app of an INI text, or nothing when either is
// missing.
bool ProfileFind(std::string_view ini, std::string_view app, std::string_view key,
                 std::string* value);

// GetPrivateProfileString over an INI text (nullptr: no file): the value or the
// default (trailing blanks dropped), cut to the buffer; returns the count.
int ProfileGet(const std::string* ini, std::string_view app, std::string_view key, const char* def,
               char* buf, int size);

// The INI text with key=value set in section app: the first matching key line
// is replaced, else the key is added after the section's last non-blank line,
// else the section is added at the end. New lines take the line end the text
// already uses (CR LF when it has none).
std::string ProfileSet(std::string_view ini, std::string_view app, std::string_view key,
                       std::string_view value);

}  // namespace platform::win16
