// The real game: the SDL host under the one window, recording every round
// for its replay; or, with --replay FILE (or a lone FILE, as the desktop
// entry passes a replay opened in the file manager), that round watched again.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/printable.h"
#include "platform/replay.h"
#include "platform/sdl/sdl_host.h"
#include "platform/system/command_line.h"
#include "shell/form1.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = sg::CommandLineArguments(argc, argv);
    std::string replayFile;
    if (args.size() == 2 && args[0] == "--replay") {
        replayFile = args[1];
    } else if (args.size() == 1 && !args[0].empty() && args[0][0] != '-') {
        replayFile = args[0];
    } else if (!args.empty()) {
        std::fprintf(stderr, "usage: shooting-gallery [--replay FILE]\n");
        return 2;
    }
    std::unique_ptr<sg::Host> host;
    try {
        host = sg::MakeSdlHost();
    } catch (const sg::GameError& e) {
        std::fprintf(stderr, "shooting-gallery: %s\n", sg::Printable(e.what()).c_str());
        return 1;
    }
    if (replayFile.empty()) {
        sg::RecordingHost recorder(*host);
        sg::Form1 form(recorder);
        form.Recorder = &recorder;
        return form.Run();
    }
    // A replay that cannot be played is said before any window opens.
    sg::Replay replay;
    try {
        replay = sg::ReadReplayFile(replayFile);
    } catch (const sg::ReplayError& e) {
        std::fprintf(stderr, "shooting-gallery: %s\n", sg::Printable(e.what()).c_str());
        host->ShowError("Shooting Gallery", e.what());
        return 1;
    }
    sg::ReplayHost player(*host, replay.tape);
    sg::Form1 form(player);
    form.Watch(player, std::move(replay));
    return form.Run();
}
