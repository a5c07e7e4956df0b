#pragma once
// The program's arguments in UTF-8, as the game keeps every path. One file
// per system: Windows gives main() its arguments in the ANSI code page,
// where a folder such as "Léa" is no UTF-8.
#include <string>
#include <vector>

namespace sg {

// The arguments after the program's name.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace sg
