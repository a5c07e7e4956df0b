// The desktop's side of the browser tests: runs a scripted game on the
// headless host and writes what the page must show for the same script.
//
//   sg_web_reference FOLDER SCRIPT OUT
//
// SCRIPT holds lines "move AT X Y", "click AT", "snap AT NAME" and "end AT",
// AT in milliseconds on the virtual clock, which starts at 1000000. For each
// snap, OUT/NAME.rgba is the first frame shown at or after AT (800 x 600
// RGBA) and OUT/NAME.txt the texts drawn into it, one a line. OUT/plays.txt
// lists the sounds played ("FILE AT VOLUME PAN"), OUT/errors.txt the error boxes, and
// OUT/status.txt the exit status ("timeout" when the game ran to "end").
// The player's data folder is OUT (the log in OUT/shooting-gallery/rounds.csv,
// each round's replay in OUT/shooting-gallery/replays/, as the page records
// them), never the home folder's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless_host.h"
#include "platform/palette.h"
#include "platform/replay.h"
#include "shell/form1.h"

namespace {

struct Snap {
    uint64_t at;
    std::string name;
};

void WriteFrame(const sg::HeadlessHost& host, const std::string& base) {
    std::vector<uint8_t> rgba(host.frame.size() * 4);
    const auto& pal = sg::Palette();
    for (size_t i = 0; i < host.frame.size(); ++i) {
        const sg::Rgb c = pal[host.frame[i]];
        rgba[i * 4] = c.r;
        rgba[i * 4 + 1] = c.g;
        rgba[i * 4 + 2] = c.b;
        rgba[i * 4 + 3] = 255;
    }
    std::ofstream(base + ".rgba", std::ios::binary).write(reinterpret_cast<const char*>(rgba.data()),
                                                           static_cast<std::streamsize>(rgba.size()));
    std::ofstream texts(base + ".txt");
    for (const auto& t : host.texts) texts << t.text << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: sg_web_reference FOLDER SCRIPT OUT\n";
        return 2;
    }
    const std::string out = argv[3];
    ::setenv("XDG_DATA_HOME", std::filesystem::absolute(out).c_str(), 1);
    sg::HeadlessHost host(argv[1]);
    std::vector<Snap> snaps;
    uint64_t end = 0;
    std::ifstream script(argv[2]);
    for (std::string line; std::getline(script, line);) {
        std::istringstream in(line);
        std::string what;
        uint64_t at = 0;
        if (!(in >> what >> at)) continue;
        if (what == "move") {
            float x = 0, y = 0;
            in >> x >> y;
            host.MoveAt(at, x, y);
        } else if (what == "click") {
            host.ClickAt(at);
        } else if (what == "snap") {
            std::string name;
            in >> name;
            snaps.push_back({at, name});
        } else if (what == "end") {
            end = at;
        }
    }
    std::stable_sort(snaps.begin(), snaps.end(), [](const Snap& a, const Snap& b) { return a.at < b.at; });
    size_t next = 0;
    host.onPresent = [&](sg::HeadlessHost& h) {
        const uint64_t shownAt = h.now - h.refreshMs;
        while (next < snaps.size() && snaps[next].at <= shownAt) WriteFrame(h, out + "/" + snaps[next++].name);
    };
    host.limitMs = end;

    std::string status;
    try {
        sg::RecordingHost recorder(host);
        sg::Form1 form(recorder);
        form.Recorder = &recorder;
        status = std::to_string(form.Run());
    } catch (const sg::HeadlessTimeout&) {
        status = "timeout";
    }
    std::ofstream(out + "/status.txt") << status << '\n';
    std::ofstream plays(out + "/plays.txt");
    for (const auto& p : host.plays) plays << p.file << ' ' << p.at << ' ' << p.volume << ' ' << p.pan << '\n';
    std::ofstream errors(out + "/errors.txt");
    for (const auto& [title, text] : host.errors) errors << text << '\n';
    return 0;
}
