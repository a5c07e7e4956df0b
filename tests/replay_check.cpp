// Plays a replay on the headless host, without a display or a sound card,
// and prints what its round was: mode, settings and the final score its
// results screen shows, beside the score the file claims. Exit status 0
// when they agree, 3 when they do not, 1 when the replay cannot be played.
//   sg_replay_check [--game FOLDER] FILE
// FOLDER holds the game's pictures and sounds (the build's, unless told).
// With SG_FRAME_HASHES set, each frame's hash goes there (platform/replay.h).
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/headless/headless_host.h"
#include "platform/replay.h"
#include "shell/form1.h"

int main(int argc, char** argv) {
    std::string game = SG_GAME_DIR, file;
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--game") == 0 && i + 1 < argc) {
            game = argv[++i];
        } else {
            file = argv[i];
            ++files;
        }
    }
    if (files != 1) {
        std::fprintf(stderr, "usage: sg_replay_check [--game FOLDER] FILE\n");
        return 2;
    }
    sg::Replay replay;
    try {
        replay = sg::ReadReplayFile(file);
    } catch (const sg::ReplayError& e) {
        std::fprintf(stderr, "sg_replay_check: %s\n", e.what());
        return 1;
    }
    const int32_t claimed = replay.score;
    sg::HeadlessHost host(game);
    sg::ReplayHost player(host, replay.tape);
    sg::Form1 form(player);
    form.Watch(player, std::move(replay));
    std::string finalScore;
    host.onPresent = [&](sg::HeadlessHost& h) {
        if (!form.InResults || !finalScore.empty()) return;
        for (const auto& t : h.texts)
            if (t.text.rfind("Score final : ", 0) == 0) finalScore = t.text.substr(14);
        h.Click();  // the results' first frame is the round's last: leave
    };
    // A round is at most a few minutes of its own time; a replay that runs
    // on past an hour is not one.
    host.StartLimit(3'600'000);
    int status = 1;
    try {
        status = form.Run();
    } catch (const sg::HeadlessTimeout&) {
        std::fprintf(stderr, "sg_replay_check: the replay never reached its results screen\n");
        return 1;
    }
    for (const auto& [title, text] : host.errors) std::fprintf(stderr, "sg_replay_check: %s\n", text.c_str());
    if (status != 0 || finalScore.empty()) return 1;
    std::printf("mode=%d round_length=%d level=%d final_score=%s claimed_score=%d frames=%llu\n", form.GameMode,
                form.RoundLength, form.Level, finalScore.c_str(), claimed,
                static_cast<unsigned long long>(host.frames));
    return finalScore == std::to_string(claimed) ? 0 : 3;
}
