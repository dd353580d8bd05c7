// A fresh host folder for one test of the DOS unit: `drive` is mapped to C:,
// `outside` is a sibling that no DOS path may reach. Removed with everything in
// it when the test ends. Knows nothing of the Machine.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace platform::dostest {

class DriveFolder {
  public:
    DriveFolder() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "emberfall-dos-XXXXXX").string();
        base_ = ::mkdtemp(tmpl.data());
        std::filesystem::create_directory(base_ / "drive");
        std::filesystem::create_directory(base_ / "outside");
    }
    ~DriveFolder() {
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    DriveFolder(const DriveFolder&) = delete;
    DriveFolder& operator=(const DriveFolder&) = delete;

    std::filesystem::path Drive() const { return base_ / "drive"; }
    std::filesystem::path Outside() const { return base_ / "outside"; }

    // Writes a host file below the drive folder (rel may name subfolders).
    void Put(const std::string& rel, const std::string& bytes, unsigned mode = 0644) const {
        std::filesystem::path p = Drive() / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        ::chmod(p.c_str(), mode);
    }
    // The bytes of a host file below the drive folder, if it exists.
    std::optional<std::string> Get(const std::string& rel) const { return Read(Drive() / rel); }
    static std::optional<std::string> Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Sorted names in a host folder.
    static std::vector<std::string> Names(const std::filesystem::path& dir) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            out.push_back(e.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    std::filesystem::path base_;
};

}  // namespace platform::dostest
