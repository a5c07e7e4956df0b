#pragma once
// Small files that must never be lost: read whole, and replaced whole.
#include <cstdint>
#include <string>
#include <vector>

namespace sg {

enum class FileRead { Missing, Read, Unreadable };

// Reads a regular file whole (at most limit bytes). A path that is not a
// regular file, or cannot be read, is Unreadable.
FileRead ReadSmallFile(const std::string& path, std::vector<uint8_t>& out, size_t limit);

// Creates an empty file if none exists; failures are ignored.
void TouchFile(const std::string& path);

// Puts data at path: written beside it, flushed to disk, renamed over the
// old file and the folder flushed, so a crash leaves the old file or the
// new one, never a mix. Keeps the old file's permissions. Raises GameError
// and leaves the old file as it was when any step fails.
void ReplaceFile(const std::string& path, const std::vector<uint8_t>& data);

// Called between writing the new file and renaming it; tests use it to
// stand for a crash at the worst moment.
extern void (*gBeforeFileReplace)();

}  // namespace sg
