#pragma once
// Windows takes paths as UTF-16; the game keeps them as UTF-8. Converting at
// the system's edge keeps a folder such as "Tir forain é" working whatever
// the ANSI code page is.
#include <string>

namespace sg {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

}  // namespace sg
