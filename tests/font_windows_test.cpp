// Finding the game's face on Windows: the registry's list of installed
// fonts, in the family order Linux uses. (Wine lists the host's fonts there,
// so the file beside the game, the last resort, is not reached under Wine.)
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/system/font_lookup.h"
#include "platform/system/windows_text.h"
#include "tests/fixtures.h"

namespace {

constexpr wchar_t kFonts[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// A per-user font entry, as Windows 10 makes them, for as long as the object lives.
struct UserFont {
    std::wstring name;
    UserFont(const std::wstring& entry, const std::string& file) : name(entry) {
        const std::wstring path = sg::Wide(file);
        RegSetKeyValueW(HKEY_CURRENT_USER, kFonts, name.c_str(), REG_SZ, path.c_str(),
                        static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    }
    ~UserFont() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kFonts, name.c_str()); }
};

}  // namespace

TEST(WindowsFonts, AnInstalledFaceWinsInFamilyOrderHeaviestFirstElseTheBundledFile) {
    // Without Impact and its look-alikes: DejaVu Sans Condensed Bold, the host's or the bundled one.
    const std::string fallback = sg::FindFontFile("Impact");
    ASSERT_TRUE(fallback.ends_with("\\DejaVuSansCondensed-Bold.ttf")) << fallback;

    sgtest::TempDir dir;
    const std::string anton = dir.path + "\\Anton-Regular.ttf", impact = dir.path + "\\impact.ttf",
                      bold = dir.path + "\\oswald-bold.ttf", regular = dir.path + "\\oswald.ttf";
    for (const auto& f : {anton, impact, bold, regular}) sgtest::WriteBytes(f, {0});
    {
        const UserFont o(L"Oswald (TrueType)", regular), ob(L"Oswald Bold (TrueType)", bold);
        EXPECT_EQ(sg::FindFontFile("Impact"), bold);
        const UserFont a(L"Anton (OpenType)", anton);
        EXPECT_EQ(sg::FindFontFile("Impact"), anton);
        const UserFont i(L"Impact (TrueType)", impact);
        EXPECT_EQ(sg::FindFontFile("impact"), impact);
    }
    // An entry whose file is gone is passed over.
    const UserFont gone(L"Impact (TrueType)", dir.path + "\\missing.ttf");
    EXPECT_EQ(sg::FindFontFile("Impact"), fallback);
}
