#include "platform/system/utf8_locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

namespace sg {
namespace {

// Whether the character set the environment names is UTF-8.
bool EnvironmentIsUtf8() {
    locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) return false;  // a locale that is not installed reads as plain C
    const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, l), "UTF-8") == 0;
    freelocale(l);
    return utf8;
}

}  // namespace

Utf8Environment::Utf8Environment() {
    if (EnvironmentIsUtf8()) return;
    if (const char* v = std::getenv("LC_ALL")) {
        had_ = true;
        before_ = strdup(v);
    }
    // C.UTF-8 is built into the C library: it is there on every system.
    changed_ = setenv("LC_ALL", "C.UTF-8", 1) == 0;
}

Utf8Environment::~Utf8Environment() {
    if (changed_) {
        if (had_ && before_)
            setenv("LC_ALL", before_, 1);
        else
            unsetenv("LC_ALL");
    }
    std::free(before_);
}

}  // namespace sg
