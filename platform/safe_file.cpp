#include "platform/safe_file.h"

#include <cctype>

#include "platform/errors.h"

namespace sg {

const char kTempInfix[] = ".new-";

bool IsTempName(const std::string& entry, const std::string& name) {
    const std::string head = name + kTempInfix;
    if (entry.size() != head.size() + kTempRandom || entry.compare(0, head.size(), head) != 0) return false;
    for (size_t i = head.size(); i < entry.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
    return true;
}

void UpdateSmallFile(const std::string& path, size_t limit, const std::function<void(std::vector<uint8_t>&)>& change,
                     const std::string& seed, int waitMs) {
    const FileLock lock(path, waitMs);
    if (lock.state() == FileLock::State::Busy) throw FileBusy("Fichier occupé par un autre jeu : " + path);
    // Where the system has no such lock, a save is made as it was before; a
    // file left by a game killed while saving then cannot be told from one
    // being written.
    if (lock.state() == FileLock::State::Held) RemoveStaleTemporaries(path);
    std::vector<uint8_t> bytes;
    const FileRead read = ReadSmallFile(path, bytes, limit);
    if (read == FileRead::Unreadable) throw GameError("Fichier illisible : " + path);
    if (read == FileRead::Missing && !seed.empty() && ReadSmallFile(seed, bytes, limit) != FileRead::Read) bytes.clear();
    change(bytes);
    ReplaceFile(path, bytes);
}

}  // namespace sg
