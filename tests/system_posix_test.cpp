// What the POSIX system files do that the other systems' do not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/system/utf8_locale.h"

TEST(Utf8Environment, OnlyALocaleWithoutUtf8IsOverriddenAndItComesBackAfter) {
    struct Row {
        const char* lcAll;  // null: not set
        const char* lang;
        const char* inside;  // LC_ALL while the guard lives
    } const rows[] = {
        {nullptr, nullptr, "C.UTF-8"},
        {"C", "C.UTF-8", "C.UTF-8"},
        {nullptr, "C.UTF-8", nullptr},
        {"C.UTF-8", nullptr, "C.UTF-8"},
        {nullptr, "xx_XX.UTF-8", "C.UTF-8"},  // named but not installed: reads as plain C
    };
    const auto set = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
    const auto get = [](const char* name) { const char* v = std::getenv(name); return v ? std::string(v) : "-"; };
    const std::string lcAll = get("LC_ALL"), lang = get("LANG");
    unsetenv("LC_CTYPE");
    for (const Row& row : rows) {
        set("LC_ALL", row.lcAll);
        set("LANG", row.lang);
        const std::string what = std::string(row.lcAll ? row.lcAll : "-") + " / " + (row.lang ? row.lang : "-");
        {
            const sg::Utf8Environment utf8;
            EXPECT_EQ(get("LC_ALL"), row.inside ? row.inside : "-") << what;
        }
        EXPECT_EQ(get("LC_ALL"), row.lcAll ? row.lcAll : "-") << what;
        EXPECT_EQ(get("LANG"), row.lang ? row.lang : "-") << what;
    }
    set("LC_ALL", lcAll == "-" ? nullptr : lcAll.c_str());
    set("LANG", lang == "-" ? nullptr : lang.c_str());
}
