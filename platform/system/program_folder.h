#pragma once
// The folder that holds the running executable: one file per system.
#include <string>

namespace sg {

// Without a trailing separator; "." when the system cannot tell.
std::string ExecutableFolder();

}  // namespace sg
