#include "platform/directx.h"
#include "platform/safe_file.h"

namespace sg {

// Windows folders ignore letter case themselves: the name is only put in
// the system's own separators.
std::string ResolvePath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    for (const std::string& part : NameParts(name)) path += "\\" + part;
    return path;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
    return ReadSmallFile(path, out, limit) == FileRead::Read;
}

}  // namespace sg
