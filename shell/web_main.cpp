// The browser version: the web host under the one window, recording every
// round for its replay; or, when the page was given a replay file, that
// round watched again, after which the page goes back to the game.
#include <string>

#include "platform/replay.h"
#include "platform/web/web_host.h"
#include "shell/form1.h"

int main() {
    std::unique_ptr<sg::Host> host = sg::MakeWebHost();
    const std::string replayFile = sg::WebReplayToWatch();
    int status = 1;
    if (replayFile.empty()) {
        {
            sg::RecordingHost recorder(*host);
            sg::Form1 form(recorder);
            form.Recorder = &recorder;
            status = form.Run();
        }
        sg::EndWebGame(status);
        return status;
    }
    // A replay that cannot be played is said before anything shows; watching writes nothing.
    sg::Replay replay;
    try {
        replay = sg::ReadReplayFile(replayFile);
    } catch (const sg::ReplayError& e) {
        host->ShowError("Shooting Gallery", e.what());
        sg::EndWebReplay(1);
        return 1;
    }
    {
        sg::ReplayHost player(*host, replay.tape);
        sg::Form1 form(player);
        form.Watch(player, std::move(replay));
        status = form.Run();
    }
    sg::EndWebReplay(status);
    return status;
}
