// Measures how soon a click is heard: clicks again and again on one spot of
// the game's window, through XTest, while reading the game's sound as SDL's
// disk audio driver writes it into a FIFO.
//
//   sg_shot_latency FIFO X Y CLICKS OUT_FILE
//
// The game must be started with SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE
// naming FIFO, and its writes must reach the FIFO one buffer at a time (the
// present probe makes the driver's stdio stream unbuffered on a FIFO);
// otherwise stdio gathers buffers into 4 KB blocks and the times say more
// about the block than about the sound.
//
// Every click waits until the last shot has died away, plus a random part
// of a buffer's length so that clicks fall at every phase of the mixer's
// period. Its latency is from just before the press is sent to the arrival
// of the first buffer that holds sound. OUT_FILE gets "click MS" per click
// and "missed" for a click never heard.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Arrival {
    Clock::time_point at;
    bool loud;  // holds a sample other than silence
};

std::mutex mutex;
std::condition_variable arrived;
std::vector<Arrival> arrivals;
bool ended = false;

void Read(int fd) {
    // As SDL raises its audio thread, where it may: with every core busy the
    // times must be the game's, not this reader's own delays.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -20);
    std::vector<unsigned char> buf(1 << 16);
    for (;;) {
        const ssize_t n = read(fd, buf.data(), buf.size());
        const auto at = Clock::now();
        if (n <= 0) break;
        const bool loud = std::any_of(buf.begin(), buf.begin() + n, [](unsigned char b) { return b != 0; });
        std::lock_guard lock(mutex);
        arrivals.push_back({at, loud});
        arrived.notify_all();
    }
    std::lock_guard lock(mutex);
    ended = true;
    arrived.notify_all();
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s FIFO X Y CLICKS OUT_FILE\n", argv[0]);
        return 2;
    }
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), clicks = std::atoi(argv[4]);
    Display* dpy = XOpenDisplay(nullptr);
    int ev, err, major, minor;
    if (!dpy || !XTestQueryExtension(dpy, &ev, &err, &major, &minor)) {
        std::fprintf(stderr, "shot_latency: no X display with XTest\n");
        return 1;
    }
    // Blocks until the game opens its sound device.
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror("shot_latency: FIFO");
        return 1;
    }
    std::thread(Read, fd).detach();

    std::unique_lock lock(mutex);
    // The menu is up well within two seconds of the device opening.
    if (!arrived.wait_for(lock, std::chrono::seconds(10), [] { return !arrivals.empty() || ended; }) || ended) {
        std::fprintf(stderr, "shot_latency: the game wrote no sound\n");
        return 1;
    }
    const auto since = arrivals.front().at + std::chrono::seconds(2);
    lock.unlock();
    std::this_thread::sleep_until(since);
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    std::mt19937 random(18);
    // Microseconds: several periods of the mixer and of the menu's frames,
    // whatever their lengths, so that every phase of each is as likely.
    std::uniform_int_distribution<int> phase(0, 100'000);
    std::vector<double> heard;
    for (int i = 0; i < clicks; ++i) {
        lock.lock();
        // Quiet for 150 ms: the last shot has ended.
        for (;;) {
            const auto quietSince = [] {
                for (size_t k = arrivals.size(); k-- > 0;)
                    if (arrivals[k].loud) return arrivals[k].at;
                return Clock::time_point{};
            }();
            const auto due = quietSince + std::chrono::milliseconds(150);
            if (Clock::now() >= due || ended) break;
            arrived.wait_until(lock, due);
        }
        const bool over = ended;
        lock.unlock();
        if (over) break;
        std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));

        const auto pressed = Clock::now();
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XSync(dpy, False);

        lock.lock();
        size_t seen = 0;
        const bool got = arrived.wait_for(lock, std::chrono::seconds(1), [&] {
            for (; seen < arrivals.size(); ++seen)
                if (arrivals[seen].at > pressed && arrivals[seen].loud) return true;
            return ended;
        });
        if (got && !ended) heard.push_back(Ms(arrivals[seen].at - pressed));
        lock.unlock();
    }
    // Clicks not heard, and those never made because the game went away.
    const int missed = clicks - static_cast<int>(heard.size());

    lock.lock();
    // Written aside and renamed: the script waits for the file to appear.
    const std::string part = std::string(argv[5]) + ".part";
    FILE* out = std::fopen(part.c_str(), "w");
    if (!out) {
        std::perror("shot_latency: output");
        return 1;
    }
    for (const double ms : heard) std::fprintf(out, "click %.3f\n", ms);
    for (int i = 0; i < missed; ++i) std::fprintf(out, "missed\n");
    if (std::fclose(out) != 0 || std::rename(part.c_str(), argv[5]) != 0) {
        std::perror("shot_latency: output");
        return 1;
    }

    // Reading goes on until the game closes its end: a FIFO without a
    // reader would end the game on its next write.
    arrived.wait(lock, [] { return ended; });
    close(fd);
    XCloseDisplay(dpy);
    return missed == 0 ? 0 : 1;
}
