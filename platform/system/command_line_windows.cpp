/*
 * Takes the arguments from the system's wide command line rather than from main, converts each to
 * UTF-8, and returns none if splitting fails.
 */
#include <windows.h>
#include <shellapi.h>

#include "platform/system/command_line.h"
#include "platform/system/windows_text.h"

namespace sg {

std::vector<std::string> CommandLineArguments(int, char**) {
    std::vector<std::string> out;
    int n = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (!wide) return out;
    for (int i = 1; i < n; ++i) out.push_back(Utf8(wide[i]));
    ::LocalFree(wide);
    return out;
}

}  // namespace sg
