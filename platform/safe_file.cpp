#include "platform/safe_file.h"

#include "platform/errors.h"

namespace sg {

namespace {
// A save is a few milliseconds; a game that holds the lock longer is stuck,
// and the player should not wait on it.
constexpr int kLockWaitMs = 1000;
}  // namespace

void UpdateSmallFile(const std::string& path, size_t limit, const std::function<void(std::vector<uint8_t>&)>& change) {
    const FileLock lock(path, kLockWaitMs);
    if (lock.state() == FileLock::State::Busy) throw GameError("Fichier occupé par un autre jeu : " + path);
    // Where the system has no such lock, a save is made as it was before; a
    // file left by a game killed while saving then cannot be told from one
    // being written.
    if (lock.state() == FileLock::State::Held) RemoveStaleTemporaries(path);
    std::vector<uint8_t> bytes;
    if (ReadSmallFile(path, bytes, limit) == FileRead::Unreadable) throw GameError("Fichier illisible : " + path);
    change(bytes);
    ReplaceFile(path, bytes);
}

}  // namespace sg
