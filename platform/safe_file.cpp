/*
 * Changes a small file as one locked read, edit and replace. UpdateSmallFile holds a FileLock from
 * before the read until after ReplaceFile, so the edit starts from the bytes it will replace.
 * RetryFor is a polling loop on either the host's clock or the system's, and IsTempName recognises
 * leftover temporaries by name alone.
 */
#include "platform/safe_file.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "platform/errors.h"
#include "platform/host.h"

namespace sg {

const char kTempInfix[] = ".new-";

// For name "a.dat" the head "a.dat.new-" is 10 characters, so only a 16-character entry can match.
bool IsTempName(const std::string& entry, const std::string& name) {
    const std::string head = name + kTempInfix;
    if (entry.size() != head.size() + kTempRandom || entry.compare(0, head.size(), head) != 0) return false;
    for (size_t i = head.size(); i < entry.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
    return true;
}

bool RetryFor(int waitMs, Host* clock, const std::function<bool()>& tryOnce) {
    constexpr int kEveryMs = 5;
    if (clock) {
        // A negative wait counts as 0 here; cast unclamped, it would become a huge unsigned
        // deadline.
        const uint64_t giveUp = clock->Ticks() + static_cast<uint64_t>(std::max(waitMs, 0));
        for (;;) {
            if (tryOnce()) return true;
            const uint64_t now = clock->Ticks();
            if (now >= giveUp) return false;
            // Capping at giveUp leaves one last try at the deadline: with waitMs 12 and instant
            // tries, they fall at 0, 5, 10 and 12.
            clock->WaitUntil(std::min(giveUp, now + kEveryMs));
        }
    }
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (tryOnce()) return true;
        if (Clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kEveryMs));
    }
}

void UpdateSmallFile(const std::string& path, size_t limit, const std::function<void(std::vector<uint8_t>&)>& change,
                     const std::string& seed, int waitMs, Host* clock) {
    const FileLock lock(path, waitMs, clock);
    if (lock.state() == FileLock::State::Busy) throw FileBusy("Fichier occupé par un autre jeu : " + path);
    // Where the system has no such lock, a save is made as it was before; a
    // file left by a game killed while saving then cannot be told from one
    // being written.
    if (lock.state() == FileLock::State::Held) RemoveStaleTemporaries(path);
    std::vector<uint8_t> bytes;
    const FileRead read = ReadSmallFile(path, bytes, limit);
    if (read == FileRead::Unreadable) throw GameError("Fichier illisible : " + path);
    // An unusable seed counts as no seed: change then starts from empty bytes.
    if (read == FileRead::Missing && !seed.empty() && ReadSmallFile(seed, bytes, limit) != FileRead::Read) bytes.clear();
    // If change throws, ReplaceFile is never reached and the old file stays.
    change(bytes);
    ReplaceFile(path, bytes);
}

}  // namespace sg
