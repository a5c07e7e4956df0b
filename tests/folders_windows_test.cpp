// Where the player's own files go on Windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/system/data_folder.h"

TEST(Folders, ThePlayersDataFolderIsInAppDataElseTheSystemsRoamingFolder) {
    wchar_t saved[MAX_PATH] = L"";
    // Zero when the variable is not set, which decides at the end between restoring the text and
    // deleting the variable.
    const DWORD had = GetEnvironmentVariableW(L"APPDATA", saved, MAX_PATH);
    SetEnvironmentVariableW(L"APPDATA", L"C:\\Users\\Éric\\AppData\\Roaming");
    EXPECT_EQ(sg::PlayerDataFolder(), "C:\\Users\\Éric\\AppData\\Roaming\\shooting-gallery");
    SetEnvironmentVariableW(L"APPDATA", nullptr);
    const std::string fallback = sg::PlayerDataFolder();
    // The path must be longer than 20 characters, so the name directly under a drive root, 19
    // characters, does not pass.
    EXPECT_GT(fallback.size(), std::string("C:\\\\shooting-gallery").size()) << fallback;
    EXPECT_TRUE(fallback.ends_with("\\shooting-gallery")) << fallback;
    SetEnvironmentVariableW(L"APPDATA", had ? saved : nullptr);
}
