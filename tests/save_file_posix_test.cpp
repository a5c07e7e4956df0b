// "Save.dat" against what else may be on the disk: links and other kinds of
// file, a second game saving at the same moment, files left by a game
// killed while saving.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "platform/errors.h"
#include "platform/safe_file.h"
#include "results/best_score.h"
#include "tests/fixtures.h"

using namespace sgtest;
namespace fs = std::filesystem;

TEST(SaveFile, AnythingButARegularFileReadsAsNothingAndIsNeverWrittenThrough) {
    struct Case {
        const char* name;
        std::function<void(const std::string& save, const std::string& elsewhere)> make;
    } const cases[] = {
        {"a link to a file of scores", [](auto& save, auto& elsewhere) { fs::create_symlink(elsewhere, save); }},
        {"a link to nowhere", [](auto& save, auto&) { fs::create_symlink("/nonexistent/Save.dat", save); }},
        {"a named pipe", [](auto& save, auto&) { ASSERT_EQ(::mkfifo(save.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string save = dir.path + "/Save.dat", elsewhere = dir.path + "/other.bin";
        // Both records hold recognisable values, so a read that followed the first case's link
        // would return 17747 where 0 is expected.
        const auto theirs = SaveRecords(17747, 321);
        WriteBytes(elsewhere, theirs);
        c.make(save, elsewhere);
        // symlink_status looks at the link and not at its target. A save that renamed a new file
        // over the link would turn this type into a regular file.
        const auto before = fs::symlink_status(save).type();

        // Opening a pipe for reading normally blocks until a writer comes, so in the pipe case a
        // reader that simply opened the path would hang here instead of failing.
        EXPECT_EQ(sg::ReadBestScoreFile(save, 1), 0) << c.name;
        EXPECT_THROW(KeepBest(save, 1, 500), sg::GameError) << c.name;
        // Called directly as well, so that the refusal is shown to hold in ReplaceFile itself and
        // does not rest on KeepBest having read the file first.
        EXPECT_THROW(sg::ReplaceFile(save, SaveRecords(1, 1)), sg::GameError) << c.name;
        EXPECT_EQ(fs::symlink_status(save).type(), before) << c.name << ": replaced by a copy";
        EXPECT_EQ(ReadBytes(elsewhere), theirs) << c.name;
        EXPECT_EQ(FolderNames(dir.path), (std::set<std::string>{"Save.dat", "other.bin"})) << c.name;
    }
}

TEST(SaveFile, TheNextSaveRemovesOnlyTheTemporaryFilesAGameLeft) {
    TempDir dir;
    const std::string save = dir.path + "/Save.dat";
    WriteBytes(save, SaveRecords(100, 200));
    // A game killed between writing its new file and renaming it.
    EXPECT_EXIT(
        {
            sg::gBeforeFileReplace = [] { std::_Exit(0); };
            KeepBest(save, 1, 999);
            std::_Exit(3);
        },
        testing::ExitedWithCode(0), "");
    // "Save.dat" and one temporary file. The save ran in a child process: exit code 0 can come
    // from the hook alone, since a KeepBest that returned would lead to code 3. The hook was set
    // in the child and died with it, so the save further down runs to its end.
    ASSERT_EQ(FolderNames(dir.path).size(), 2u);
    // What only looks like one is someone else's.
    const std::set<std::string> others = {"Save.dat.backup", "Save.dat.new-abc12", "Save.dat.new-abc1234",
                                          "Save.dat.new-ab.123", "Other.dat.new-abc123"};
    // Each name misses the pattern by one thing: no ".new-" part, five characters after it, seven
    // characters, a dot among the six, or another file's name in front.
    for (const auto& n : others) WriteBytes(dir.path + "/" + n, {7});
    // "folder" and "link12" are six letters or digits long, so these two names do fit the pattern.
    // What keeps them from being removed is that they are not regular files.
    fs::create_directory(dir.path + "/Save.dat.new-folder");
    WriteBytes(dir.path + "/target", {9});
    fs::create_symlink(dir.path + "/target", dir.path + "/Save.dat.new-link12");
    WriteBytes(save + ".new-Zz9Yy8", {1});  // a second one, from an earlier kill

    // Mode 2 replaces the second record, 200, with 300. The same save has to clear away both
    // leftovers: the child's file and the one ending in Zz9Yy8.
    KeepBest(save, 2, 300);
    std::set<std::string> want = others;
    want.insert({"Save.dat", "Save.dat.new-folder", "Save.dat.new-link12", "target"});
    EXPECT_EQ(FolderNames(dir.path), want);
    // The first record is still 100 and not 999, because the killed game never reached its rename.
    EXPECT_EQ(ReadBytes(save), SaveRecords(100, 300));
}

namespace {

// Every write into a file fails, as on a full disk, while making an empty
// file still works, as it does there.
struct FullDisk {
    // The limit holds for the whole process, so keep the object's scope tight: other writes to
    // files made while it lives fail too.
    FullDisk() {
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit none = old;
        // Only the soft limit drops to 0. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write returns an error that the code under test can handle.
        handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, handler);
    }
    // The limit and the signal handler found at construction, kept for the destructor to put back.
    rlimit old{};
    void (*handler)(int) = nullptr;
};

// A round's results screen, left at its first frame: the best it shows.
std::string BestShown(Game& g, int16_t mode, int16_t points) {
    g.f.GameMode = mode;
    g.f.Level = 4;
    g.f.RoundLength = 15;
    g.f.Points = points;
    // One shot and one hit make full accuracy, so accuracy takes nothing off the score the callers
    // expect.
    g.f.Shots = g.f.Hits = 1;
    g.f.TimeLeft = 0;
    std::string best = "<none>";
    // Runs at each frame presented: it picks the line out of the texts drawn, drops its
    // 17-character label, then clicks to leave the screen.
    g.host.onPresent = [&](sg::HeadlessHost& h) {
        for (const auto& t : h.texts)
            if (t.text.rfind("Meilleur score : ", 0) == 0) best = t.text.substr(17);
        h.ClickAtPoint(80, 560);
    };
    g.host.StartLimit(10'000);
    g.f.fin();
    // The callback refers to this function's locals, so it must be gone before they are.
    g.host.onPresent = nullptr;
    return best;
}

}  // namespace

TEST(BestScore, AFullDiskLeavesNoFileAndTheBestShownIsSavedOnceThereIsRoom) {
    Game g;
    g.Boot();
    const std::string save = g.folder / "Save.dat";
    // Taken before the first save, so "Save.dat" is not among these names. That is why one more
    // name is expected once a save has worked.
    const auto names = FolderNames(g.folder.path);
    {
        const FullDisk full;
        EXPECT_EQ(BestShown(g, 1, 75), "50");  // 15 s, 75 points, every shot a hit
        EXPECT_EQ(FolderNames(g.folder.path), names) << "a file was left";
        // 15 points in 15 s are worth 10, as 75 were worth 50. Showing 50 proves that the best
        // whose save failed is still remembered.
        EXPECT_EQ(BestShown(g, 1, 15), "50") << "the best shown was not kept in the game";
    }
    EXPECT_EQ(BestShown(g, 1, 15), "50");
    // This round was worth 10 as well, yet 50 reaches the disk: the waiting best is written, not
    // the round's own score. Two bytes, low byte first, are the whole file while the second mode
    // has no record.
    EXPECT_EQ(ReadBytes(save), (std::vector<uint8_t>{50, 0}));

    // A file that must grow to take the other mode's record keeps its bytes.
    {
        const FullDisk full;
        EXPECT_EQ(BestShown(g, 2, 9), "36");  // 9 points at level 4
        EXPECT_EQ(ReadBytes(save), (std::vector<uint8_t>{50, 0}));
        EXPECT_EQ(FolderNames(g.folder.path).size(), names.size() + 1);
    }
    // A round of 0 points cannot set a best, so the 36 shown, and then found in the file, comes
    // from the save that failed above.
    EXPECT_EQ(BestShown(g, 2, 0), "36");
    EXPECT_EQ(sg::ReadBestScoreFile(save, 2), 36);
}

TEST(BestScore, APlayersOwnLinkIsFollowedAndAnyoneElsesIsNot) {
    TempDir dir;
    // The game's folder holds the link, the player's folder is the fallback, and the synced folder
    // holds the real file.
    const std::string game = dir.path + "/game", player = dir.path + "/player", synced = dir.path + "/sync/Save.dat";
    for (const auto& d : {game, player, dir.path + "/sync"}) fs::create_directory(d);
    WriteBytes(synced, SaveRecords(15, 3));
    const bool root = ::geteuid() == 0;  // only root can give a link to someone else
    // lchown changes the owner of the link itself. The target keeps its owner, so the link is what
    // the refusal must go by.
    auto someoneElses = [](const std::string& link) { ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0); };
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<void(const std::string& save)> make;
        bool followed;
    } const cases[] = {
        {"a link of the player's, relative", false, [](auto& save) { fs::create_symlink("../sync/Save.dat", save); },
         true},
        {"the player's link to their own link",
         false,
         [&](auto& save) {
             fs::create_symlink(synced, dir.path + "/hop");
             fs::create_symlink(dir.path + "/hop", save);
         },
         true},
        {"someone else's link", true,
         [&](auto& save) {
             fs::create_symlink(synced, save);
             someoneElses(save);
         },
         false},
        {"the player's link to someone else's",
         true,
         [&](auto& save) {
             fs::create_symlink(synced, dir.path + "/hop");
             // Here the first link is the player's and the second is not, so checking the owner of
             // the first link alone would wrongly let this case through.
             someoneElses(dir.path + "/hop");
             fs::create_symlink(dir.path + "/hop", save);
         },
         false},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && !root) continue;
        const std::string save = game + "/Save.dat";
        // fs::remove takes away a link and not what it points to, so the synced file survives from
        // case to case. A path that is absent is no error.
        fs::remove(save);
        fs::remove(dir.path + "/hop");
        c.make(save);
        const sg::SavePlace place = sg::BestScorePlace(save, player);
        if (c.followed) {
            EXPECT_TRUE(fs::equivalent(place.read, synced)) << c.what << ": " << place.read;
            // The place to write must be the target and not the link, since KeepBest refuses a
            // path that is itself a link.
            EXPECT_EQ(place.write, place.read) << c.what;
            EXPECT_EQ(sg::ReadBestScoreFile(place.read, 1), 15) << c.what;
            EXPECT_EQ(KeepBest(place.write, 1, 40), 40) << c.what;
            EXPECT_EQ(ReadBytes(synced), SaveRecords(40, 3)) << c.what;
            // Puts 15 back after the 40 just saved, because the next case expects to read 15
            // again.
            WriteBytes(synced, SaveRecords(15, 3));
        } else {
            // An empty path to read means there is nothing to take scores from, while new ones go
            // to the player's folder.
            EXPECT_EQ(place.read, "") << c.what << ": read through";
            EXPECT_EQ(place.write, player + "/Save.dat") << c.what;
        }
        EXPECT_TRUE(fs::is_symlink(save)) << c.what;
        EXPECT_EQ(FolderNames(game), (std::set<std::string>{"Save.dat"})) << c.what;
        EXPECT_EQ(FolderNames(dir.path + "/sync"), (std::set<std::string>{"Save.dat"})) << c.what;
    }
}

TEST(BestScore, ASaveDatThatIsNoFileOfTheGamesIsLeftAloneAndThePlayersFolderKeepsTheScores) {
    struct Case {
        const char* what;
        std::function<void(const std::string& save, const std::string& elsewhere)> make;
    } const cases[] = {
        {"a folder",
         [](auto& save, auto&) {
             fs::create_directory(save);
             WriteBytes(save + "/keep", {1});
         }},
        {"a named pipe", [](auto& save, auto&) { ASSERT_EQ(::mkfifo(save.c_str(), 0644), 0); }},
        {"the player's link to a device", [](auto& save, auto&) { fs::create_symlink("/dev/zero", save); }},
        {"the player's link to a folder",
         [](auto& save, auto& elsewhere) {
             fs::create_directory(elsewhere);
             fs::create_symlink(elsewhere, save);
         }},
        {"the player's link to a named pipe",
         [](auto& save, auto& elsewhere) {
             ASSERT_EQ(::mkfifo(elsewhere.c_str(), 0644), 0);
             fs::create_symlink(elsewhere, save);
         }},
        {"a file over 1 MiB",
         [](auto& save, auto&) {
             auto big = SaveRecords(60, 60);
             // One byte over the limit, with valid records of 60 at the front. Reading just the
             // start would show 60 below instead of 10.
             big.resize((1u << 20) + 1, 0x5A);
             WriteBytes(save, big);
         }},
        // Size 0, and read as text: 14948 as a grid best.
        {"the player's link to a file of /proc", [](auto& save, auto&) { fs::create_symlink("/proc/self/status", save); }},
        // A size of 4096, whatever it holds.
        {"the player's link to a file of /sys", [](auto& save, auto&) { fs::create_symlink("/sys/kernel/uevent_seqnum", save); }},
    };
    for (const Case& c : cases) {
        // A root without /sys mounted (a fresh chroot) has no such file; /proc's case stands for the kind there.
        if (std::string(c.what).find("/sys") != std::string::npos && ::access("/sys/kernel/uevent_seqnum", R_OK) != 0)
            continue;
        // A folder apart from the game's, so that a link's target does not show up among the names
        // compared later.
        TempDir other;
        Game g;
        g.Boot();
        const std::string save = g.folder / "Save.dat", elsewhere = other.path + "/elsewhere";
        c.make(save, elsewhere);
        const auto kind = fs::symlink_status(save).type();
        const auto names = FolderNames(g.folder.path);
        // Bytes are read for a regular file alone: reading a pipe would block, and /dev/zero has
        // no end.
        const auto bytes = kind == fs::file_type::regular ? ReadBytes(save) : std::vector<uint8_t>{};

        EXPECT_EQ(BestShown(g, 1, 15), "10") << c.what;  // 15 points in 15 s, every shot a hit
        EXPECT_EQ(ReadBytes(g.player.Save()), (std::vector<uint8_t>{10, 0})) << c.what;
        // Index 0 is mode 1's flag. It must be clear, because the score did reach a file, though
        // in the player's folder.
        EXPECT_FALSE(g.f.UnsavedBest[0]) << c.what << ": left waiting";
        EXPECT_EQ(BestShown(g, 1, 0), "10") << c.what << ": the kept best is not the one shown";

        EXPECT_EQ(fs::symlink_status(save).type(), kind) << c.what;
        EXPECT_EQ(FolderNames(g.folder.path), names) << c.what;
        if (kind == fs::file_type::regular) {
            // Compared inside EXPECT_TRUE, so that a failure does not print more than a million
            // bytes.
            EXPECT_TRUE(ReadBytes(save) == bytes) << c.what << ": changed";
        }
        if (kind == fs::file_type::directory) {
            EXPECT_EQ(FolderNames(save), (std::set<std::string>{"keep"})) << c.what;
        }
        EXPECT_TRUE(g.host.errors.empty()) << c.what;
    }
}

TEST(BestScore, ACutRecordKeepsTheZeroItReadWhenTheOtherModeSaves) {
    Game g;
    g.Boot();
    const std::string save = g.folder / "Save.dat";
    WriteBytes(save, {0x2A});  // ends inside the grid record, which reads 0
    EXPECT_EQ(BestShown(g, 2, 9), "36");
    // The second record starts at byte 128 and takes two bytes, hence 130. The gap is zeros, and
    // so is byte 0, where the stray 0x2A was.
    std::vector<uint8_t> want(130, 0);
    want[128] = 36;
    EXPECT_EQ(ReadBytes(save), want);
    // Had the lone byte been padded out into a record, 0x2A would now count as a best of 42 and be
    // shown in place of 10.
    EXPECT_EQ(BestShown(g, 1, 15), "10") << "a scope round changed the grid best";
}

// What the process has read so far, by the kernel's count.
static long long BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    // The file is lines of a name and a number, so reading in pairs walks through it. The result
    // is -1 if it cannot be opened or has no such line.
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

TEST(SaveFile, AFileTheKernelMakesUpIsNeverReadThrough) {
    // Megabytes of text behind a size of 0; read whole at every retry of a save.
    const char* const big = "/proc/kallsyms";
    if (::access(big, R_OK) != 0 || BytesReadSoFar() < 0) GTEST_SKIP() << "no /proc/kallsyms or /proc/self/io here";
    std::vector<uint8_t> bytes;
    // The count covers the whole process, so both calls on the big file fall inside the difference
    // checked below.
    const long long before = BytesReadSoFar();
    EXPECT_EQ(sg::ReadSmallFile(big, bytes, 1u << 20), sg::FileRead::Unreadable);
    EXPECT_FALSE(sg::MayHoldSmallFile(big, 1u << 20));
    EXPECT_TRUE(bytes.empty());
    // /proc/self/io itself is a few hundred bytes: nothing of the big file.
    EXPECT_LT(BytesReadSoFar() - before, 4096) << "bytes read";
    // This file is far below the limit, so it is turned down for its kind and not for its length.
    EXPECT_FALSE(sg::MayHoldSmallFile("/proc/self/status", 1u << 20));
}
