// The shooting log beside a named pipe: never opened, the round's results intact.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/system/data_folder.h"
#include "results/shooting_log.h"
#include "tests/fixtures.h"

using namespace sgtest;

TEST(ShootingLogPosix, APipeNamedLikeTheLogIsNeverOpenedAndTheRoundStillEnds) {
    Game g;
    g.Boot();
    ASSERT_TRUE(sg::MakeFolders(sg::PlayerDataFolder()));
    const std::string log = sg::PlayerDataFolder() + "/rounds.csv";
    ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);
    g.f.GameMode = 2;
    g.f.Level = 4;
    g.f.RoundLength = 18;
    g.f.Points = 57;
    g.f.TimeLeft = 3;
    g.host.onPresent = [](sg::HeadlessHost& h) { h.ClickAtPoint(80, 560); };
    g.host.StartLimit(10'000);
    g.f.fin();  // a pipe opened for reading would wait here for a writer
    EXPECT_EQ(sg::ReadBestScoreFile(g.folder / "Save.dat", 2), 231);
    EXPECT_TRUE(std::filesystem::is_fifo(log));
}
