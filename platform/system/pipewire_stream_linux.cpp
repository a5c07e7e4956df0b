#include "platform/system/pipewire_stream.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "platform/sound_cycle.h"
#include "platform/system/library.h"

namespace sg {
namespace {

// The graph runs every stream at the cycle the stream asks for while it is
// active, and a shot is heard about one cycle after the click. The stream
// starts at the shortest cycle that a real-time thread keeps without a
// break, and follows what its fills meet (platform/sound_cycle.h); the
// benchmark's sound table measures each. A player's own PIPEWIRE_LATENCY,
// which PipeWire gives the stream, is kept as it is.
struct Latency {
    char text[24];
    explicit Latency(uint32_t frames) { std::snprintf(text, sizeof text, "%u/%u", frames, SoundCycle::kRate); }
};
constexpr const char* kName = "Shooting Gallery";

uint64_t MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);  // the graph's own clock
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// On the filling thread itself: raised to a real-time policy (by rtkit, or
// the process's own limits) it is seldom late, whatever else runs.
bool RealTimeThread() {
    const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

// PipeWire's library is opened at run time: where it is missing, SDL plays.
struct Api {
    decltype(&pw_init) init;
    decltype(&pw_thread_loop_new) loopNew;
    decltype(&pw_thread_loop_get_loop) loopGet;
    decltype(&pw_thread_loop_start) loopStart;
    decltype(&pw_thread_loop_stop) loopStop;
    decltype(&pw_thread_loop_lock) loopLock;
    decltype(&pw_thread_loop_unlock) loopUnlock;
    decltype(&pw_thread_loop_destroy) loopDestroy;
    decltype(&pw_context_new) contextNew;
    decltype(&pw_context_connect) contextConnect;
    decltype(&pw_context_destroy) contextDestroy;
    decltype(&pw_core_disconnect) coreDisconnect;
    decltype(&pw_properties_new) propertiesNew;
    decltype(&pw_stream_new) streamNew;
    decltype(&pw_stream_add_listener) streamListen;
    decltype(&pw_stream_connect) streamConnect;
    decltype(&pw_stream_destroy) streamDestroy;
    decltype(&pw_stream_set_active) setActive;
    decltype(&pw_stream_dequeue_buffer) dequeue;
    decltype(&pw_stream_queue_buffer) queue;
    decltype(&pw_stream_update_properties) updateProperties;
    // Optional: without it, only a whole cycle missed counts as a break.
    decltype(&pw_stream_get_time_n) getTime;
};

const Api* Load() {
    static const Api* loaded = [] {
        void* lib = OpenLibrary("libpipewire-0.3.so.0");
        if (!lib) return static_cast<const Api*>(nullptr);
        static Api api;
        bool all = true;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(LibraryFunction(lib, name));
            all = all && fn != nullptr;
        };
        get(api.init, "pw_init");
        get(api.loopNew, "pw_thread_loop_new");
        get(api.loopGet, "pw_thread_loop_get_loop");
        get(api.loopStart, "pw_thread_loop_start");
        get(api.loopStop, "pw_thread_loop_stop");
        get(api.loopLock, "pw_thread_loop_lock");
        get(api.loopUnlock, "pw_thread_loop_unlock");
        get(api.loopDestroy, "pw_thread_loop_destroy");
        get(api.contextNew, "pw_context_new");
        get(api.contextConnect, "pw_context_connect");
        get(api.contextDestroy, "pw_context_destroy");
        get(api.coreDisconnect, "pw_core_disconnect");
        get(api.propertiesNew, "pw_properties_new");
        get(api.streamNew, "pw_stream_new");
        get(api.streamListen, "pw_stream_add_listener");
        get(api.streamConnect, "pw_stream_connect");
        get(api.streamDestroy, "pw_stream_destroy");
        get(api.setActive, "pw_stream_set_active");
        get(api.dequeue, "pw_stream_dequeue_buffer");
        get(api.queue, "pw_stream_queue_buffer");
        get(api.updateProperties, "pw_stream_update_properties");
        if (!all) return static_cast<const Api*>(nullptr);
        api.getTime = reinterpret_cast<decltype(api.getTime)>(LibraryFunction(lib, "pw_stream_get_time_n"));
        api.init(nullptr, nullptr);
        return static_cast<const Api*>(&api);
    }();
    return loaded;
}

}  // namespace

struct PipeWireStream::Impl {
    const Api* api = nullptr;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    Fill fill = nullptr;
    void* user = nullptr;
    std::atomic<bool> failed{false};

    // What the fills met, kept by the graph's thread for the game's.
    std::atomic<int> realTime{-1};  // unknown until the first fill
    std::atomic<uint64_t> filled{0};  // frames
    std::atomic<uint32_t> late{0};    // fills that came after their cycle
    std::atomic<uint32_t> woken{0};   // the stream made active again: the pause before is no break
    static_assert(std::atomic<int>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free &&
                      std::atomic<uint32_t>::is_always_lock_free,
                  "the graph's thread may take no lock");
    // The graph's thread's own.
    uint64_t lastFill = 0, wakingUntil = 0;
    uint32_t lastFrames = 0, seenWoken = 0;
    // The game's thread's own.
    SoundCycle cycle;
    bool held = false, chosen = false;
    uint32_t asked = SoundCycle::kShortest, seenLate = 0;
    uint64_t seenFilled = 0;

    // On the graph's real-time thread.
    static void Process(void* data) {
        auto* self = static_cast<Impl*>(data);
        pw_buffer* b = self->api->dequeue(self->stream);
        if (!b) return;
        spa_data& d = b->buffer->datas[0];
        if (d.data) {
            constexpr uint32_t kStride = 4;
            uint32_t frames = d.maxsize / kStride;
            if (b->requested > 0 && b->requested < frames) frames = static_cast<uint32_t>(b->requested);
            self->Observe(frames);
            self->fill(self->user, static_cast<int16_t*>(d.data), frames);
            d.chunk->offset = 0;
            d.chunk->stride = kStride;
            d.chunk->size = frames * kStride;
        }
        self->api->queue(self->stream, b);
    }

    // On the graph's thread, before it fills: a fill that begins after its
    // cycle has ended, or a whole cycle after the last one, is heard as a
    // break. Not across a pause, nor at the first fill, nor while the graph
    // starts again after one: its first cycles then come as they may.
    void Observe(uint32_t frames) {
        if (realTime.load(std::memory_order_relaxed) < 0) realTime.store(RealTimeThread() ? 1 : 0);
        const uint64_t now = MonotonicNs();
        const uint32_t w = woken.load(std::memory_order_acquire);
        if (w != seenWoken) wakingUntil = now + Ns(SoundCycle::kSettle);
        if (lastFill != 0 && w == seenWoken && now >= wakingUntil) {
            bool broke = now - lastFill > 2 * Ns(frames > lastFrames ? frames : lastFrames);
            pw_time t{};
            if (!broke && api->getTime && api->getTime(stream, &t, sizeof t) == 0 && t.now > 0)
                broke = now > static_cast<uint64_t>(t.now) + Ns(frames);
            if (broke) late.fetch_add(1, std::memory_order_relaxed);
        }
        seenWoken = w;
        lastFill = now;
        lastFrames = frames;
        filled.fetch_add(frames, std::memory_order_release);
    }
    static uint64_t Ns(uint32_t frames) { return uint64_t{frames} * 1000000000u / SoundCycle::kRate; }

    // On the stream's own loop thread.
    static void StateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
        if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
            static_cast<Impl*>(data)->failed.store(true);
    }

    void Close() {
        if (loop) api->loopLock(loop);
        if (stream) api->streamDestroy(stream);
        if (core) api->coreDisconnect(core);
        if (loop) {
            api->loopUnlock(loop);
            api->loopStop(loop);
        }
        if (context) api->contextDestroy(context);
        if (loop) api->loopDestroy(loop);
        stream = nullptr;
        core = nullptr;
        context = nullptr;
        loop = nullptr;
    }
};

bool PipeWireStream::Start(Fill fill, void* user) {
    static const pw_stream_events kEvents = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = Impl::StateChanged;
        e.process = Impl::Process;
        return e;
    }();
    Stop();
    const Api* api = Load();
    if (!api) return false;
    impl_ = new Impl;
    Impl& s = *impl_;
    s.api = api;
    s.fill = fill;
    s.user = user;
    const char* player = std::getenv("PIPEWIRE_LATENCY");
    s.held = player && *player;
    s.loop = api->loopNew("sg-sound", nullptr);
    // What a desktop's volume mixer lists the game as. A real-time client's
    // set-up: the thread that fills is raised (rtkit, or the process's own
    // limits), else every busy core delays it. Newer PipeWire has no such
    // file and raises every client's thread.
    for (const char* config : {"client-rt.conf", "client.conf"}) {
        if (!s.loop || s.context) break;
        s.context = api->contextNew(api->loopGet(s.loop),
                                    api->propertiesNew(PW_KEY_CONFIG_NAME, config, PW_KEY_APP_NAME, kName,
                                                       PW_KEY_APP_ID, "shooting-gallery", PW_KEY_APP_ICON_NAME,
                                                       "shooting-gallery", nullptr),
                                    0);
    }
    if (s.context) s.core = api->contextConnect(s.context, nullptr, 0);
    if (s.core)
        s.stream = api->streamNew(
            s.core, kName,
            api->propertiesNew(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE,
                               "Game", PW_KEY_MEDIA_NAME, kName, PW_KEY_NODE_NAME, kName, PW_KEY_NODE_DESCRIPTION,
                               kName, PW_KEY_APP_NAME, kName, PW_KEY_NODE_LATENCY, Latency(s.asked).text, nullptr));
    bool up = s.stream != nullptr;
    if (up) {
        api->streamListen(s.stream, &s.listener, &kEvents, &s);
        uint8_t pod[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(pod, sizeof(pod));
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_S16;
        info.rate = 48000;
        info.channels = 2;
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
        up = api->streamConnect(s.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                                static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                             PW_STREAM_FLAG_RT_PROCESS),
                                params, 1) == 0 &&
             api->loopStart(s.loop) == 0;
    }
    if (!up) Stop();
    return up;
}

void PipeWireStream::SetActive(bool active) {
    if (!impl_ || !impl_->stream) return;
    if (active) impl_->woken.fetch_add(1, std::memory_order_release);
    // The stream's own loop's lock: the graph's thread that fills never takes it.
    impl_->api->loopLock(impl_->loop);
    impl_->api->setActive(impl_->stream, active);
    impl_->api->loopUnlock(impl_->loop);
}

void PipeWireStream::Adapt() {
    if (!impl_ || !impl_->stream || impl_->held) return;
    Impl& s = *impl_;
    const int realTime = s.realTime.load();
    if (realTime < 0) return;
    const uint64_t filled = s.filled.load(std::memory_order_acquire);
    const uint32_t late = s.late.load(std::memory_order_relaxed);
    const uint32_t want = s.chosen ? s.cycle.Observe(filled - s.seenFilled, late - s.seenLate) : s.cycle.Start(realTime == 1);
    s.chosen = true;
    s.seenFilled = filled;
    s.seenLate = late;
    if (want == s.asked) return;
    s.asked = want;
    const Latency latency(want);
    const spa_dict_item item = SPA_DICT_ITEM_INIT(PW_KEY_NODE_LATENCY, latency.text);
    const spa_dict dict = SPA_DICT_INIT(&item, 1);
    // Made on the stream's own loop, as SetActive is.
    s.api->loopLock(s.loop);
    s.api->updateProperties(s.stream, &dict);
    s.api->loopUnlock(s.loop);
}

void PipeWireStream::Stop() {
    if (!impl_) return;
    impl_->Close();
    delete impl_;
    impl_ = nullptr;
}

bool PipeWireStream::Failed() const { return !impl_ || impl_->failed.load(); }

}  // namespace sg
