#pragma once
// A folder's names, and removing one file of it. One file per system.
#include <string>
#include <vector>

namespace sg {

// The names in folder, "." and ".." left out; empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);
// Removes the file at path; false when it could not.
bool RemoveFile(const std::string& path);

}  // namespace sg
