#pragma once
#include <functional>
#include <stdexcept>
#include <string>

namespace sg {

// An operation failed. Unless the caller handles it, it ends the program
// with the error box.
class GameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A library the game needs is not installed; the message names it, so that
// the player is not told the sound card is busy when it is not.
class MissingLibrary : public GameError {
public:
    using GameError::GameError;
};

inline std::string MissingSoundLibraryMessage(const std::string& library) {
    return "La bibliothèque de son " + library + " est introuvable, vous ne pouvez pas lancer le jeu";
}

// The program ends with this exit status (QuitGame, or after the error box).
// Thrown rather than calling exit() so that a test host can watch a whole
// game end without its own process ending.
struct ProgramEnd {
    int status;
};

// Set by the game while it runs: what it must still do when the display is
// lost, since no event will reach its loop again (save a best that waits).
// The host runs it once, then ends the program with status 1.
inline std::function<void()> gAtDisplayLoss;

inline void RunAtDisplayLoss() {
    const std::function<void()> last = std::move(gAtDisplayLoss);
    gAtDisplayLoss = nullptr;
    // Called from inside the window system's own calls, which take no exception.
    try {
        if (last) last();
    } catch (...) {
    }
}

// Runs one statement of a stretch whose failures are ignored: a GameError
// skips the statement and the caller goes on with the next one.
template <class F>
void IgnoringFailure(F&& statement) {
    try {
        statement();
    } catch (const GameError&) {
    }
}

}  // namespace sg
