// Start-up, the main menu, the mode dispatch and the end of the program.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fixtures.h"

using namespace sgtest;
namespace fs = std::filesystem;

TEST(StartUp, LoadsTwelvePicturesSixKeyedWithTheProbedKey) {
    Game g;
    g.f.StartUp();
    EXPECT_TRUE(g.host.opened);
    // The key is read back from the surface rather than assumed, and each keyed picture below must
    // carry this same value.
    const uint8_t key = g.f.Backbuffer->At(0, 0);  // the probe left the back buffer magenta
    EXPECT_EQ(key, sg::kMagentaIndex);
    // Pointers to members let one loop check the form's picture fields; a new picture needs only a
    // new row.
    struct Row {
        std::shared_ptr<sg::Surface> sg::Form1::*var;
        bool keyed;
        int w, h;
    };
    using F = sg::Form1;
    const Row rows[] = {{&F::Target1, true, 100, 100}, {&F::target2, true, 100, 100},  {&F::target3, true, 19, 19},
                        {&F::Bullets, true, 300, 74},  {&F::Mire, true, 50, 50},        {&F::BackGround, false, 800, 600},
                        {&F::Mire2, true, 200, 200},   {&F::BackGround2, false, 800, 600}, {&F::Back2, false, 549, 521},
                        {&F::Back1, false, 549, 521},  {&F::Menu1, false, 250, 250},    {&F::Menu2, false, 250, 250}};
    for (const Row& r : rows) {
        const auto& s = g.f.*r.var;
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Width(), r.w);
        EXPECT_EQ(s->Height(), r.h);
        EXPECT_EQ(s->HasColorKey(), r.keyed);
        // The key is compared only for pictures that should have one.
        if (r.keyed) {
            EXPECT_EQ(s->Key(), key);
        }
    }
    // The two tiles cross over: the grid tile is the picture of "Menu2.bmp".
    EXPECT_EQ(g.f.Menu1->At(5, 5), colour::Menu2File);
    // The pictures differ in colour, so a single pixel tells which file a tile came from.
    EXPECT_EQ(g.f.Menu2->At(5, 5), colour::Menu1File);
}

// Run turns the failed load into an exit status of 1 and one error box. The fields show how far
// loading got: it stops at the first picture that fails, before the sound device and before any
// frame.
TEST(StartUp, MissingPictureEndsWithTheErrorBoxNamingIt) {
    Game g;
    fs::remove(g.folder / "Mire.bmp");
    EXPECT_EQ(g.Run(), 1);
    ASSERT_EQ(g.host.errors.size(), 1u);
    // Only the file name is looked for, so the rest of the message may change freely.
    EXPECT_NE(g.host.errors[0].second.find("Mire.bmp"), std::string::npos);
    // The pictures before it are loaded, none after, and no sound was set up.
    EXPECT_TRUE(g.f.Bullets);
    EXPECT_FALSE(g.f.Mire);
    EXPECT_FALSE(g.f.BackGround);
    EXPECT_FALSE(g.f.DS);
    EXPECT_EQ(g.host.frames, 0u);
}

TEST(StartUp, FileNamesMatchWithoutRegardToCase) {
    Game g;
    // Both renames come before Boot, so the loads have to find the files under the changed names.
    // One picture and one sound are renamed because both kinds of file must be found this way.
    fs::rename(g.folder / "Target1.bmp", g.folder / "TARGET1.BMP");
    fs::rename(g.folder / "fire.wav", g.folder / "FiRe.WaV");
    g.Boot();
    EXPECT_TRUE(g.f.Target1);
    ASSERT_EQ(g.f.SoundSlots.size(), 11u);
    for (const auto& s : g.f.SoundSlots) EXPECT_TRUE(s.Loaded);
}

TEST(StartUp, ProgramFolderWithSpacesAndAccents) {
    ProgramFolder base;
    const std::string odd = base.path + "/dossier du jeu é";
    fs::create_directory(sgtest::FsPath(odd));
    // The new folder lies inside the one being listed; taking regular files only keeps it from
    // being copied into itself.
    for (const auto& e : fs::directory_iterator(sgtest::FsPath(base.path)))
        if (e.is_regular_file()) fs::copy_file(e.path(), sgtest::FsPath(odd) / e.path().filename());
    // The host is declared before the form built on it, so it is destroyed after it.
    sg::HeadlessHost host(odd);
    sg::Form1 f(host);
    f.StartUp();
    f.SoundStartUp();
    EXPECT_TRUE(f.Menu1);
    EXPECT_TRUE(f.SoundSlots[0].Loaded);
}

TEST(StartUp, NoSoundLibraryNamesItInsteadOfTheBusyCard) {
    Game g;
    // Naming a library here makes the host report it as absent; the message must then carry that
    // name, not the text about a busy card.
    g.host.soundLibraryMissing = "libSDL2_mixer-2.0.so.0";
    EXPECT_NE(g.Run(), 0);
    ASSERT_EQ(g.host.errors.size(), 1u);
    EXPECT_EQ(g.host.errors[0].second,
              "La bibliothèque de son libSDL2_mixer-2.0.so.0 est introuvable, vous ne pouvez pas lancer le jeu");
    EXPECT_EQ(g.host.frames, 0u);
}

TEST(StartUp, NoSoundDeviceShowsTheMessageOnceAndNoMenu) {
    for (bool deviceMissing : {true, false}) {
        Game g;
        // The first pass has no device and also refuses the cooperative level, yet a single box
        // may appear. The second has a device and fails on the level alone. Both must give the
        // same text, leave the slots unfilled and end before any frame.
        g.host.soundDevicePresent = !deviceMissing;
        g.host.cooperativeLevelAccepted = false;
        const int status = g.Run();
        EXPECT_NE(status, 0);
        ASSERT_EQ(g.host.errors.size(), 1u);
        EXPECT_EQ(g.host.errors[0].first, "Error");
        EXPECT_EQ(g.host.errors[0].second, "Votre carte son est occupée, vous ne pouvez pas lancer le jeu");
        EXPECT_EQ(g.host.frames, 0u);
        EXPECT_TRUE(g.f.SoundSlots.empty());
    }
}
