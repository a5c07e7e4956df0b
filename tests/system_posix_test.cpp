// What the POSIX system files do that the other systems' do not.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/local_time.h"
#include "platform/system/sound_server.h"
#include "platform/system/utf8_locale.h"
#include "tests/fixtures.h"

// LC_ALL outranks LANG, so "C" beside a UTF-8 LANG still counts as a locale without UTF-8 and is
// overridden, while a usable LANG on its own leaves LC_ALL unset.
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
    // "-" stands for a variable that is not set. The value is copied, as a later setenv may end
    // the life of what getenv points to.
    const auto get = [](const char* name) { const char* v = std::getenv(name); return v ? std::string(v) : "-"; };
    const std::string lcAll = get("LC_ALL"), lang = get("LANG");
    // LC_CTYPE ranks between the two; left set, it would hide LANG in the rows without LC_ALL.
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

TEST(SoundServer, PipeWireIsSeenOnlyWhenThePulseAudioServersProcessIsPipeWires) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("sg-sound-server-" + std::to_string(getpid()));
    fs::create_directories(dir / "pulse");
    // Processes of the names the servers run under: a copy of sleep each.
    const auto start = [&](const std::string& name) {
        // The name of the file executed becomes the process's name, so a copy of sleep can pass
        // for either server.
        fs::copy_file("/bin/sleep", dir / name, fs::copy_options::overwrite_existing);
        const pid_t pid = fork();
        if (pid == 0) {
            execl((dir / name).c_str(), name.c_str(), "30", static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit ends the child there, so that it does not run
            // on through the test as a second copy.
            _exit(127);
        }
        return pid;
    };
    const pid_t pipewirePulse = start("pipewire-pulse"), pulseaudio = start("pulseaudio");
    usleep(100000);  // each has its name once exec'd
    struct Row {
        // The two names in capitals are replaced below by process numbers, which are known only
        // once the processes run.
        const char* pidFile;  // null: none
        bool pipewire;
    } const rows[] = {
        {nullptr, false},
        {"", false},
        {"not a number", false},
        {"999999999", false},  // no such process: a server that died
        {"PULSEAUDIO", false},
        {"PIPEWIRE_PULSE", true},
    };
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string kept = oldRuntime ? oldRuntime : "";
    unsetenv("PULSE_RUNTIME_PATH");
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    for (const Row& row : rows) {
        fs::remove(dir / "pulse" / "pid");
        std::string text = row.pidFile ? row.pidFile : "-";
        if (text == "PULSEAUDIO") text = std::to_string(pulseaudio);
        if (text == "PIPEWIRE_PULSE") text = std::to_string(pipewirePulse);
        if (row.pidFile) std::ofstream(dir / "pulse" / "pid") << text << "\n";
        EXPECT_EQ(sg::PipeWireServesPulseAudio(), row.pipewire) << (row.pidFile ? row.pidFile : "no pid file");
    }
    // PULSE_RUNTIME_PATH names the folder where it is set.
    setenv("PULSE_RUNTIME_PATH", (dir / "elsewhere").c_str(), 1);
    // The last row's pid file, naming the live pipewire-pulse, is still in the XDG_RUNTIME_DIR
    // folder. False here shows that this folder is not asked once PULSE_RUNTIME_PATH is set.
    EXPECT_FALSE(sg::PipeWireServesPulseAudio());
    unsetenv("PULSE_RUNTIME_PATH");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(sg::PipeWireServesPulseAudio());
    if (oldRuntime) setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    for (const pid_t pid : {pipewirePulse, pulseaudio}) {
        kill(pid, SIGKILL);
        // Waited for, so that the killed children do not stay as zombies while the test program
        // runs on.
        waitpid(pid, nullptr, 0);
    }
    fs::remove_all(dir);
}

TEST(ErrorMessage, AFolderNameReachesStderrEscapedOnOneLine) {
    // Would clear the terminal, retitle it and start a line of its own.
    sgtest::ProgramFolder base;
    const std::string odd = base.path + "/jeu\x1B[2J\x1B]0;pris\x07\nfin";
    std::filesystem::create_directory(odd);
    // Every regular file but Mire.bmp goes along, so the run fails on that one and its message has
    // to carry the odd folder's path.
    for (const auto& e : std::filesystem::directory_iterator(base.path))
        if (e.is_regular_file() && e.path().filename() != "Mire.bmp")
            std::filesystem::copy_file(e.path(), std::filesystem::path(odd) / e.path().filename());
    sg::HeadlessHost host(odd);
    sg::Form1 f(host);
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.Run(), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    // The backslashes are doubled: stderr must hold the four characters \x1B where the folder's
    // name has one escape byte.
    EXPECT_NE(said.find("/jeu\\x1B[2J\\x1B]0;pris\\x07\\nfin/Mire.bmp"), std::string::npos) << said;
    EXPECT_EQ(said.find('\x1B'), std::string::npos);
    EXPECT_EQ(said.find('\a'), std::string::npos);
    // The first line end has to be the last character, so a raw one from the folder's name would
    // fail here.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "not one line";
}

TEST(LocalTime, TheOffsetIsTheZonesEastOfGreenwichPositive) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // POSIX zone strings count west as positive: "XYZ-2" is two hours east.
    for (const auto& [zone, minutes] : {std::pair{"XYZ-2", 120}, {"XYZ+5:30", -330}, {"UTC0", 0}}) {
        // "XYZ+5:30" is 5 * 60 + 30 = 330 minutes west, hence -330.
        setenv("TZ", zone, 1);
        // The C library need not reread TZ by itself, so each change of it is followed by tzset().
        tzset();
        EXPECT_EQ(sg::SystemLocalNow().utcOffsetMinutes, minutes) << zone;
    }
    old ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
}
