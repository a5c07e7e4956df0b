#include "platform/system/utf8_locale.h"

namespace sg {

// Windows' boxes take UTF-16, which SDL makes from the UTF-8 text itself:
// no locale is involved.
Utf8Environment::Utf8Environment() = default;
Utf8Environment::~Utf8Environment() = default;

}  // namespace sg
