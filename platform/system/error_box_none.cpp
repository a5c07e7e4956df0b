#include "platform/system/error_box.h"

namespace sg {

// Where the box is drawn in the game's own process, it goes with the game.
ErrorBoxGuard::ErrorBoxGuard() = default;
ErrorBoxGuard::~ErrorBoxGuard() = default;

}  // namespace sg
