// Preloaded into the game and into the bare SDL program while they are
// measured: counts presented frames, stamps the first one, times the texture
// upload (lock, conversion, unlock) of every frame and notes the audio
// device's real buffer. A stream the program opens on a FIFO is made
// unbuffered: SDL's disk audio driver then hands each of its buffers to a
// reader as it is written, rather than stdio's blocks of four kilobytes;
// the time of each write is checked against the one before, from the
// writing thread itself, so a reader's own delays cannot count. The figures go to a small shared file that the
// measuring script reads while the program runs, so that watching costs the
// program nothing but a few stores.
#include <SDL.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// One 64-bit number per field, in this order; the script reads them with od.
struct Figures {
    int64_t presents;          // frames presented so far
    int64_t firstPresentNs;    // CLOCK_REALTIME when the first frame's present returned
    int64_t uploadNsTotal;     // lock to unlock, summed over every frame
    int64_t uploadNsWorst;
    int64_t uploads;
    int64_t audioRate;         // what the audio device gave
    int64_t audioSamples;      // its buffer, in sample frames
    int64_t audioChannels;
    int64_t audioWrites;       // buffers written to a FIFO
    int64_t audioLate;         // of them, later than the one before by more than two buffers' length
    int64_t audioGapWorstNs;   // the longest time between two of them
};

Figures* figures = nullptr;
Figures scratch;  // when no file was named

int64_t Now(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

Figures& Out() {
    if (figures) return *figures;
    figures = &scratch;
    if (const char* path = std::getenv("SG_PROBE_FILE")) {
        const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0 && ftruncate(fd, sizeof(Figures)) == 0) {
            void* p = mmap(nullptr, sizeof(Figures), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) figures = static_cast<Figures*>(p);
        }
        if (fd >= 0) close(fd);
    }
    return *figures;
}

// Made at load time, before the program's main runs.
__attribute__((constructor)) void Open() { Out(); }

template <class F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int64_t lockedAt = 0;
int64_t audioBytesPerSecond = 0;
FILE* fifo = nullptr;
int64_t lastWriteNs = 0;

FILE* UnbufferedOnFifo(FILE* f) {
    struct stat st {};
    if (f && fstat(fileno(f), &st) == 0 && S_ISFIFO(st.st_mode)) {
        setvbuf(f, nullptr, _IONBF, 0);
        fifo = f;
    }
    return f;
}

// A buffer about to be handed over, by the audio thread.
void AudioWrite(size_t bytes) {
    const int64_t now = Now(CLOCK_MONOTONIC);
    Figures& f = Out();
    if (lastWriteNs != 0 && audioBytesPerSecond > 0) {
        const int64_t gap = now - lastWriteNs;
        const int64_t length = static_cast<int64_t>(bytes) * 1'000'000'000 / audioBytesPerSecond;
        if (gap > 2 * length) ++f.audioLate;
        if (gap > f.audioGapWorstNs) f.audioGapWorstNs = gap;
    }
    lastWriteNs = now;
    ++f.audioWrites;
}

}  // namespace

extern "C" {

int SDL_LockTexture(SDL_Texture* texture, const SDL_Rect* rect, void** pixels, int* pitch) {
    static const auto real = Real<int (*)(SDL_Texture*, const SDL_Rect*, void**, int*)>("SDL_LockTexture");
    lockedAt = Now(CLOCK_MONOTONIC);
    return real(texture, rect, pixels, pitch);
}

void SDL_UnlockTexture(SDL_Texture* texture) {
    static const auto real = Real<void (*)(SDL_Texture*)>("SDL_UnlockTexture");
    real(texture);
    Figures& f = Out();
    const int64_t ns = Now(CLOCK_MONOTONIC) - lockedAt;
    f.uploadNsTotal += ns;
    if (ns > f.uploadNsWorst) f.uploadNsWorst = ns;
    ++f.uploads;
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto real = Real<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    real(renderer);
    Figures& f = Out();
    if (f.presents == 0) f.firstPresentNs = Now(CLOCK_REALTIME);
    ++f.presents;
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed_changes) {
    static const auto real = Real<SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int)>(
        "SDL_OpenAudioDevice");
    const SDL_AudioDeviceID id = real(device, iscapture, desired, obtained, allowed_changes);
    if (id != 0) {
        // Without an obtained record, SDL converts to what was desired.
        const SDL_AudioSpec& s = obtained ? *obtained : *desired;
        Figures& f = Out();
        f.audioRate = s.freq;
        f.audioSamples = s.samples;
        f.audioChannels = s.channels;
        audioBytesPerSecond = int64_t{s.freq} * s.channels * (SDL_AUDIO_BITSIZE(s.format) / 8);
    }
    return id;
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* f) {
    static const auto real = Real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    if (fifo && f == fifo) AudioWrite(size * count);
    return real(data, size, count, f);
}

FILE* fopen(const char* path, const char* mode) {
    static const auto real = Real<FILE* (*)(const char*, const char*)>("fopen");
    return UnbufferedOnFifo(real(path, mode));
}

FILE* fopen64(const char* path, const char* mode) {
    static const auto real = Real<FILE* (*)(const char*, const char*)>("fopen64");
    return UnbufferedOnFifo(real(path, mode));
}

}  // extern "C"
