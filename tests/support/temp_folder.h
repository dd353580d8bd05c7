// A fresh host folder for one test or benchmark, removed with everything in it
// when the object goes; plus reading and writing host files in it. Shared by
// the DOS, settings, fuzz and benchmark programs. Knows nothing of the Machine
// and needs no test framework.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emberfall::testsupport {

class TempFolder {
  public:
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "emberfall-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir_ = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path path(std::string_view rel) const { return dir_ / rel; }

    // Writes a host file (rel may name subfolders) with the given mode bits.
    void Put(std::string_view rel, std::string_view bytes, unsigned mode = 0644) const {
        std::filesystem::path p = path(rel);
        std::filesystem::create_directories(p.parent_path());
        {
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        ::chmod(p.c_str(), mode);
    }
    // The bytes of a host file, if it exists.
    std::optional<std::string> Get(std::string_view rel) const { return Read(path(rel)); }

    bool Has(std::string_view rel) const { return std::filesystem::exists(path(rel)); }

    // The bytes of a regular host file; nothing for a folder or a missing file.
    static std::optional<std::string> Read(const std::filesystem::path& p) {
        if (!std::filesystem::is_regular_file(p)) return std::nullopt;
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
    std::filesystem::path dir_;
};

// A drive folder for the DOS tests: `Drive()` is mapped to C:, `Outside()` is a
// sibling that no DOS path may reach.
class DriveFolder {
  public:
    DriveFolder() {
        std::filesystem::create_directory(Drive());
        std::filesystem::create_directory(Outside());
    }
    std::filesystem::path Drive() const { return base_.path("drive"); }
    std::filesystem::path Outside() const { return base_.path("outside"); }

    // Host files below the drive folder.
    void Put(const std::string& rel, const std::string& bytes, unsigned mode = 0644) const {
        base_.Put("drive/" + rel, bytes, mode);
    }
    std::optional<std::string> Get(const std::string& rel) const {
        return base_.Get("drive/" + rel);
    }
    static std::optional<std::string> Read(const std::filesystem::path& p) {
        return TempFolder::Read(p);
    }
    static std::vector<std::string> Names(const std::filesystem::path& dir) {
        return TempFolder::Names(dir);
    }

  private:
    TempFolder base_;
};

}  // namespace emberfall::testsupport
