// « Carnet de tir »: opened from the menu, its bests and chart read back
// from the frame, a note for what a bad log left out, and « Menu » back.
#include <gtest/gtest.h>

#include <filesystem>

#include "input/regions.h"
#include "platform/system/data_folder.h"
#include "results/carnet.h"
#include "results/shooting_log.h"
#include "tests/fixtures.h"

using namespace sgtest;

namespace {

constexpr float kCarnet[] = {575, 567};
constexpr float kMenu[] = {200, 560};
constexpr float kQuit[] = {340, 570};

std::string LogPath() { return sg::PlayerDataFolder() + "/rounds.csv"; }

// The folder has to be made first, since WriteBytes opens the file but creates no folders above
// it.
void WriteLog(const std::string& text) {
    ASSERT_TRUE(sg::MakeFolders(sg::PlayerDataFolder()));
    WriteBytes(LogPath(), {text.begin(), text.end()});
}

// Matches a text by the exact point it was drawn at, and gives null when there is none. The
// pointer leads into h.texts, so it holds only while that list is unchanged.
const sg::DrawnText* At(const sg::HeadlessHost& h, int x, int y) {
    for (const auto& t : h.texts)
        if (t.x == x && t.y == y) return &t;
    return nullptr;
}

// Opens the carnet from the menu, lets check read its first frame, goes
// back with « Menu » and quits from the menu.
void OpenCarnet(Game& g, const std::function<void(sg::HeadlessHost&)>& check) {
    // A frame moves the script on by one step at most: phase 1 waits for InMenu to drop and phase
    // 2 for it to return, so a click that takes several frames to act is not sent twice.
    int phase = 0;
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        if (phase == 0) {
            h.ClickAtPoint(kCarnet[0], kCarnet[1]);
            phase = 1;
        } else if (phase == 1 && !g.f.InMenu) {
            check(h);
            h.ClickAtPoint(kMenu[0], kMenu[1]);
            phase = 2;
        } else if (phase == 2 && g.f.InMenu) {
            EXPECT_TRUE(h.HasText("Quitter"));
            h.ClickAtPoint(kQuit[0], kQuit[1]);
            phase = 3;
        }
    };
    EXPECT_EQ(g.Run(60'000), 0);
    // Phase 3 proves that check was reached; without this, a program that quit early with status 0
    // would pass.
    EXPECT_EQ(phase, 3);
    EXPECT_TRUE(g.host.errors.empty());
}

}  // namespace

TEST(Carnet, ShowsTheBestOfEverySettingWithItsDateAndAChartOfTheLastRounds) {
    // The game comes first: its PlayerData points the data folder at a temporary one, which
    // LogPath then names.
    Game g;
    // Three rounds share grid level 3 at length 30, with finals 120, 207 and 207, to try both a
    // better score and a tie. The last round ends below zero, which must still count as a best.
    WriteLog(std::string(sg::kLogHeader) +
             "\n"
             "2027-01-01T10:00:00+01:00,grid,3,30,600,30,40,120,0\n"
             "2027-01-02T10:00:00+01:00,grid,3,30,690,36,40,207,0\n"
             "2027-01-03T10:00:00+01:00,grid,3,30,690,36,40,207,0\n"
             "2027-01-04T10:00:00-05:00,scope,5,12,90,,,450,0\n"
             "2027-01-05T10:00:00+01:00,grid,1,15,-40,1,10,-8,0\n");
    const sg::Carnet carnet = sg::ReadCarnet(LogPath());
    OpenCarnet(g, [&](sg::HeadlessHost& h) {
        EXPECT_TRUE(h.HasText("Carnet de tir"));
        // A best's score in its cell, its date under it.
        const auto cell = [&](int x, int level) -> std::string {
            const auto* score = At(h, x, sg::CellY(level));
            const auto* date = At(h, x, sg::CellY(level) + 22);
            return (score ? score->text : "<none>") + " " + (date ? date->text : "<none>");
        };
        EXPECT_EQ(cell(sg::GridCellX(1), 3), "207 02/01/27");  // the first to reach it
        EXPECT_EQ(cell(sg::GridCellX(0), 1), "-8 05/01/27");
        EXPECT_EQ(cell(sg::GridCellX(0), 3), "- <none>");
        EXPECT_EQ(cell(sg::ScopeCellX(), 5), "450 04/01/27");
        EXPECT_EQ(cell(sg::ScopeCellX(), 4), "- <none>");
        EXPECT_FALSE(h.HasText("Lignes ignorées : 0"));
        // The chart: grid bars in brass, scope ones in green, from 0 to the score.
        ASSERT_EQ(carnet.last.size(), 5u);
        const sg::ChartScale scale = sg::ScaleOf(carnet);
        for (size_t i = 0; i < carnet.last.size(); ++i) {
            const int x = sg::ChartBarX(i) + 5, top = sg::ChartY(scale, carnet.last[i].final);
            const int zero = sg::ChartY(scale, 0);
            const uint8_t bar = h.Pixel(x, (top + zero) / 2);
            EXPECT_EQ(bar, carnet.last[i].mode == 1 ? sg::CubeIndex(4, 3, 1) : sg::kGreenIndex) << i;
            // A positive score's bar ends above the zero line, at a smaller y, so the row past it
            // is top - 2; the -8 bar hangs below, so there it is top + 2.
            EXPECT_EQ(h.Pixel(x, top < zero ? top - 2 : top + 2), sg::kBlackIndex) << i;  // beyond its end
            EXPECT_EQ(h.Pixel(sg::ChartBarX(i) + 12, (top + zero) / 2), sg::kBlackIndex) << i;  // between two bars
        }
        EXPECT_TRUE(h.HasText("Menu"));
    });
}

TEST(Carnet, ABadLogShowsAFrenchWordForWhatWasLeftOut) {
    const std::string ok = "2027-01-03T12:00:00+01:00,scope,2,30,100,,,200,0\n";
    // make lays down the log once the game's temporary data folder exists; a null note means that
    // no note may be drawn.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* note;
    } const cases[] = {
        {"no log", [] {}, nullptr},
        {"lines the player broke",
         [&] { WriteLog(std::string(sg::kLogHeader) + "\n" + ok + "\xff\xfe\x80,grid\n" + std::string(70000, 'a')); },
         "Lignes ignorées : 2"},
        {"no header", [&] { WriteLog(ok); }, "Carnet sans en-tête"},
        {"another version", [&] { WriteLog("date,score\n2027-01-01,12\n"); }, "Carnet d'une autre version"},
        {"a folder", [] { std::filesystem::create_directories(FsPath(LogPath())); }, "Carnet illisible"},
    };
    for (const Case& c : cases) {
        // A new game per case brings a new data folder, so no log is carried over from the case
        // before.
        Game g;
        c.make();
        OpenCarnet(g, [&](sg::HeadlessHost& h) {
            const auto* note = At(h, 290, 550);
            if (c.note) {
                // The assertion leaves only this lambda, before the null pointer is read;
                // OpenCarnet still goes back and quits.
                ASSERT_NE(note, nullptr) << c.what;
                EXPECT_EQ(note->text, c.note) << c.what;
            } else {
                EXPECT_EQ(note, nullptr) << c.what;
                EXPECT_TRUE(h.HasText("Aucune manche")) << c.what;
            }
        });
    }
}
