#pragma once
// Small files that must never be lost: read whole, and replaced whole.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace sg {

enum class FileRead { Missing, Read, Unreadable };

// Reads a regular file whole (at most limit bytes, whatever its size says).
// A path that is not a regular file (a link, a folder, a pipe, a file of
// /proc or /sys), that reads more than its size says, or cannot be read, is
// Unreadable.
FileRead ReadSmallFile(const std::string& path, std::vector<uint8_t>& out, size_t limit);

// Whether what is at path may be taken for a small file of the game's:
// nothing is there, or a regular file of at most limit bytes. A folder, a
// pipe, a device, a link, a bigger file, or a file the kernel makes up as it
// is read (one of /proc or /sys, a size of 0 that yields bytes) that bears
// the name is someone else's. Only a regular file is opened, and read.
bool MayHoldSmallFile(const std::string& path, size_t limit);

// Where the file named path really is: path itself, or, when path is a
// link the player made (or a chain of them), the file it leads to. Empty
// when a link on the way is someone else's: that one is never followed,
// so that no other user can send the game's writes elsewhere.
std::string FollowOwnLinks(const std::string& path);

// Puts data at path: written beside it, flushed to disk, renamed over the
// old file and the folder flushed, so a crash leaves the old file or the
// new one, never a mix. Keeps the old file's permissions. Never writes
// through a link or into anything but a regular file. Raises GameError and
// leaves the old file as it was when any step fails.
void ReplaceFile(const std::string& path, const std::vector<uint8_t>& data);

// How long a save waits for another game's: a save is a few milliseconds,
// and a game that holds the lock longer is stuck.
constexpr int kLockWaitMs = 1000;

// Another game held the file past the wait: the change may be tried again.
class FileBusy : public GameError {
public:
    using GameError::GameError;
};

class Host;
// Calls tryOnce every few milliseconds until it answers true or waitMs have
// passed on clock's Ticks, waiting in its WaitUntil (null: the system's own
// clock); whether it answered true. A game passes its host, so that on the
// headless host a wait takes no real time.
bool RetryFor(int waitMs, Host* clock, const std::function<bool()>& tryOnce);

// Reads the file at path (missing: the bytes of seed, or none), lets change
// edit its bytes and replaces it, while no other game changes it: between
// games running at once, the second waits for the first, so neither
// overwrites the other's change with a stale copy. Raises GameError, the
// file as it was, when the file is unreadable, another game holds it
// longer than waitMs (FileBusy), or the replace fails.

// longer than waitMs on clock (see RetryFor), or the replace fails.
void UpdateSmallFile(const std::string& path, size_t limit, const std::function<void(std::vector<uint8_t>&)>& change,
                     const std::string& seed = "", int waitMs = kLockWaitMs, Host* clock = nullptr);

// ---- what UpdateSmallFile is made of, one version per system ----

// The lock that every game takes before it changes the file at path.
class FileLock {
public:
    enum class State { Held, Busy, Unsupported };
    // Waits at most waitMs for the lock, on clock (see RetryFor).
    FileLock(const std::string& path, int waitMs, Host* clock = nullptr);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    State state() const { return state_; }

private:
    State state_ = State::Unsupported;
    intptr_t handle_ = -1;
};

// ReplaceFile's new file beside path is named path, kTempInfix, then
// kTempRandom letters or digits.
extern const char kTempInfix[];
constexpr size_t kTempRandom = 6;
// Whether a folder entry is such a file for the file called name.
bool IsTempName(const std::string& entry, const std::string& name);

// Removes the temporary files that ReplaceFile left beside path when a
// game ended before renaming them. Only with the lock held: then no game
// is writing one.
void RemoveStaleTemporaries(const std::string& path);

// Called between writing the new file and renaming it; tests use it to
// stand for a crash at the worst moment.
extern void (*gBeforeFileReplace)();

}  // namespace sg
