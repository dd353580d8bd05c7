// A host folder as a DOS drive: the Drive interface over POSIX directory file
// descriptors. Symbolic links are never followed and never listed, nor are
// entries that are neither plain files nor directories, so nothing reached
// through the drive lies outside the folder. A host program (a file with its
// execute bit; the host refuses to write one that is running) is written
// through a copy with its mode bits, flushed and renamed over it in one step
// when the file is closed, and dropped instead when a write failed or nothing
// was written. The copy is an unnamed file until it is complete, so a kill
// leaves nothing; where the host has no unnamed files it is a hidden one
// (".NAME.PID-N"), and such copies of processes that no longer run are
// removed at the next write of a program or new file in their folder. A host
// program replaced by another file keeps its mode bits. Knows nothing of DOS
// names or handles.
#pragma once

#include <memory>
#include <string>

#include "platform/dos/drive.h"

namespace platform {

// The drive for `folder`, or nullptr (with a message on stderr) when the folder
// cannot be opened.
std::unique_ptr<Drive> OpenHostFolderDrive(const std::string& folder);

}  // namespace platform
