// Records the default sink's monitor through PipeWire, leaving the graph's
// cycle alone: it asks for 2048-frame buffers, so the graph runs at whatever
// the game's stream asks for (parecord --latency-msec=5 pulled it to 256
// frames for as long as it recorded). The monitor then delivers one buffer a
// cycle, and each is written to standard output as it arrives, raw 16-bit
// stereo at 48000 Hz, so a reader of the pipe times it on arrival.
//
//   sg_pw_capture [STATS_FILE]
//
// On SIGTERM or SIGINT it ends and writes STATS_FILE: "buffers N",
// "cycle_frames F" (the median buffer, the graph's cycle while it recorded),
// "cycle_min F", "cycle_max F".
#include <pipewire/pipewire.h>
#include <signal.h>
#include <spa/param/audio/format-utils.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#define RATE 48000
#define MAX_SIZES 65536

static struct pw_main_loop* loop;
static struct pw_stream* stream;
static unsigned sizes[MAX_SIZES];
static unsigned n_sizes;
static unsigned long buffers;

static void on_process(void* data) {
    (void)data;
    struct pw_buffer* b = pw_stream_dequeue_buffer(stream);
    if (!b) return;
    struct spa_buffer* buf = b->buffer;
    const struct spa_data* d = &buf->datas[0];
    if (d->data && d->chunk) {
        uint32_t offset = d->chunk->offset % d->maxsize;
        uint32_t size = d->chunk->size;
        if (offset + size > d->maxsize) size = d->maxsize - offset;
        const char* p = (const char*)d->data + offset;
        while (size > 0) {
            ssize_t w = write(1, p, size);
            if (w <= 0) {
                pw_main_loop_quit(loop);
                break;
            }
            p += w;
            size -= (uint32_t)w;
        }
        if (n_sizes < MAX_SIZES) sizes[n_sizes++] = d->chunk->size / 4;
        ++buffers;
    }
    pw_stream_queue_buffer(stream, b);
}

static const struct pw_stream_events events = {
    PW_VERSION_STREAM_EVENTS,
    .process = on_process,
};

static void on_signal(void* data, int sig) {
    (void)data;
    (void)sig;
    pw_main_loop_quit(loop);
}

static int by_value(const void* a, const void* b) {
    unsigned x = *(const unsigned*)a, y = *(const unsigned*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
    // As the reader of the pipe is raised: with every core busy the times
    // must be the game's, not this recorder's own delays.
    setpriority(PRIO_PROCESS, 0, -20);
    pw_init(&argc, &argv);
    loop = pw_main_loop_new(NULL);
    if (!loop) return 1;
    pw_loop_add_signal(pw_main_loop_get_loop(loop), SIGINT, on_signal, NULL);
    pw_loop_add_signal(pw_main_loop_get_loop(loop), SIGTERM, on_signal, NULL);
    signal(SIGPIPE, SIG_IGN);

    struct pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Production",
        PW_KEY_STREAM_CAPTURE_SINK, "true", PW_KEY_NODE_LATENCY, "2048/48000", PW_KEY_NODE_NAME, "sg-monitor",
        NULL);
    stream = pw_stream_new_simple(pw_main_loop_get_loop(loop), "sg-monitor", props, &events, NULL);
    if (!stream) return 1;

    uint8_t buffer[1024];
    struct spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const struct spa_pod* params[1];
    params[0] = spa_format_audio_raw_build(
        &builder, SPA_PARAM_EnumFormat,
        &SPA_AUDIO_INFO_RAW_INIT(.format = SPA_AUDIO_FORMAT_S16_LE, .rate = RATE, .channels = 2,
                                 .position = {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR}));
    if (pw_stream_connect(stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                          PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS, params, 1) < 0) {
        fprintf(stderr, "sg_pw_capture: cannot connect\n");
        return 1;
    }
    pw_main_loop_run(loop);
    pw_stream_destroy(stream);
    pw_main_loop_destroy(loop);

    if (argc > 1) {
        FILE* out = fopen(argv[1], "w");
        if (!out) return 1;
        unsigned median = 0, lo = 0, hi = 0;
        if (n_sizes > 0) {
            qsort(sizes, n_sizes, sizeof sizes[0], by_value);
            median = sizes[n_sizes / 2];
            lo = sizes[0];
            hi = sizes[n_sizes - 1];
        }
        fprintf(out, "buffers %lu\ncycle_frames %u\ncycle_min %u\ncycle_max %u\n", buffers, median, lo, hi);
        fclose(out);
    }
    pw_deinit();
    return 0;
}
