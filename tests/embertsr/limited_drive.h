// A drive with little room left: a wrapper over another drive that lets files
// grow only by the bytes still free (a shared count a test may change), and
// writes fewer bytes than asked once it is used up, as a full disk does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/dos/drive.h"

namespace embertsr::testsupport {

// Reads, sizes and closing pass straight through; only growth is metered, against a count shared
// with the other files of the drive.
class LimitedFile final : public platform::DriveFile {
  public:
    LimitedFile(std::unique_ptr<platform::DriveFile> f, std::shared_ptr<uint64_t> free)
        : f_(std::move(f)), free_(std::move(free)) {}
    std::optional<size_t> Read(uint64_t pos, void* buf, size_t n) override {
        return f_->Read(pos, buf, n);
    }
    // Returns the number of bytes stored, which is less than n when the room runs out. With size
    // 100, pos 90, n 30 and 5 bytes free, the write would grow the file by 20, so 15 bytes are
    // written, the file ends at 105 and the count drops to 0.
    size_t Write(uint64_t pos, const void* buf, size_t n) override {
        const uint64_t size = f_->Size().value_or(0);
        // Overwriting existing bytes costs nothing, so a full disk still accepts changes inside a
        // file.
        const uint64_t grows = pos + n > size ? pos + n - size : 0;
        size_t allowed = n;
        if (grows > *free_) allowed = static_cast<size_t>(n - (grows - *free_));
        const size_t put = allowed == 0 ? 0 : f_->Write(pos, buf, allowed);
        // Charged by what the wrapped file really stored, not by what was asked. Taking the larger
        // of size and end keeps the difference from going below zero when the write stays inside
        // the file.
        const uint64_t after = std::max(size, pos + put);
        *free_ -= std::min(*free_, after - size);
        return put;
    }
    // The count is left alone: cutting a file gives no room back, so writing it again is charged
    // again.
    bool Truncate(uint64_t length) override { return f_->Truncate(length); }
    std::optional<uint64_t> Size() override { return f_->Size(); }
    bool Close() override { return f_->Close(); }

  private:
    std::unique_ptr<platform::DriveFile> f_;
    std::shared_ptr<uint64_t> free_;
};

// Hands out wrapped directories and files only, since a file obtained unwrapped would grow without
// being counted.
class LimitedDir final : public platform::DriveDir {
  public:
    LimitedDir(std::unique_ptr<platform::DriveDir> d, std::shared_ptr<uint64_t> free)
        : d_(std::move(d)), free_(std::move(free)) {}
    std::vector<platform::DriveEntry> List() override { return d_->List(); }
    std::optional<platform::DriveEntry> Find(const std::string& name) override {
        return d_->Find(name);
    }
    platform::DriveResult<std::unique_ptr<platform::DriveDir>> OpenDir(
        const std::string& name) override {
        auto r = d_->OpenDir(name);
        // A failed result is passed on untouched, with its error; only a success has something to
        // wrap.
        if (r.ok()) r.value = std::make_unique<LimitedDir>(std::move(r.value), free_);
        return r;
    }
    platform::DriveResult<std::unique_ptr<platform::DriveFile>> Open(const std::string& name,
                                                                     Access access,
                                                                     bool truncate) override {
        return Wrap(d_->Open(name, access, truncate));
    }
    platform::DriveResult<std::unique_ptr<platform::DriveFile>> Create(const std::string& name,
                                                                       bool readOnly) override {
        return Wrap(d_->Create(name, readOnly));
    }
    platform::DriveError Remove(const std::string& name) override { return d_->Remove(name); }
    platform::DriveError MakeDir(const std::string& name) override { return d_->MakeDir(name); }
    platform::DriveError RemoveDir(const std::string& name) override { return d_->RemoveDir(name); }
    platform::DriveError SetReadOnly(const std::string& name, bool readOnly) override {
        return d_->SetReadOnly(name, readOnly);
    }
    platform::DriveError Rename(const std::string& name, platform::DriveDir& to,
                                const std::string& newName, bool replace) override {
        // The wrapped directory expects a target of its own drive's kind, so a LimitedDir is
        // unwrapped first. Any other target is passed as it is.
        auto* other = dynamic_cast<LimitedDir*>(&to);
        return d_->Rename(name, other != nullptr ? *other->d_ : to, newName, replace);
    }

  private:
    // Shared by Open() and Create(), so existing and new files draw on the same count.
    platform::DriveResult<std::unique_ptr<platform::DriveFile>> Wrap(
        platform::DriveResult<std::unique_ptr<platform::DriveFile>> r) {
        if (r.ok()) r.value = std::make_unique<LimitedFile>(std::move(r.value), free_);
        return r;
    }
    std::unique_ptr<platform::DriveDir> d_;
    std::shared_ptr<uint64_t> free_;
};

class LimitedDrive final : public platform::Drive {
  public:
    LimitedDrive(std::shared_ptr<platform::Drive> d, std::shared_ptr<uint64_t> free)
        : d_(std::move(d)), free_(std::move(free)) {}
    std::unique_ptr<platform::DriveDir> Root() override {
        auto r = d_->Root();
        // A drive without a root stays without one; wrapping the null pointer would produce a
        // directory that fails on first use.
        return r ? std::make_unique<LimitedDir>(std::move(r), free_) : nullptr;
    }

  private:
    std::shared_ptr<platform::Drive> d_;
    // Shared rather than copied, so a change made by the test reaches files that are already open.
    std::shared_ptr<uint64_t> free_;
};

}  // namespace embertsr::testsupport
