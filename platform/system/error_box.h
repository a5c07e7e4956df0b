#pragma once
// Held while the game's error box shows. The box may be drawn by a process
// the window library forks; the game waits for it without handling events.

namespace sg {

// While alive: a signal that asks the game to end (terminate, interrupt,
// hang-up) ends it at once with the status the box's OK gives, a quit with
// its core dump, and a process forked meanwhile ends when the game ends,
// however it ends.
class ErrorBoxGuard {
public:
    ErrorBoxGuard();
    ~ErrorBoxGuard();
    ErrorBoxGuard(const ErrorBoxGuard&) = delete;
    ErrorBoxGuard& operator=(const ErrorBoxGuard&) = delete;
};

}  // namespace sg
