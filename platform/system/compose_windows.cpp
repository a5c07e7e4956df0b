#include "platform/system/compose.h"

namespace sg {

// Windows has no compose table to parse.
void UseEmptyComposeTable() {}

}  // namespace sg
