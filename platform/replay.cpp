#include "platform/replay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/errors.h"
#include "platform/safe_file.h"
#include "platform/system/data_folder.h"
#include "platform/system/folder_list.h"

namespace sg {

namespace {

constexpr char kMagic[8] = {'S', 'G', 'R', 'E', 'P', 'L', 'A', 'Y'};
constexpr size_t kHeader = 24;
constexpr size_t kMaxState = 1024, kMaxResult = 64;
constexpr size_t kMaxBatch = 4096;
// Frame coordinates far past any window: a wider one is no pointer's.
constexpr float kMaxCoordinate = 100000.0f;

// The tape's answers: each starts with one byte.
enum Op : uint8_t {
    kTickStep = 0x7F,  // 0x00..0x7F: the clock moved on by this many ms
    kTickAt = 0x80,    // the clock, 8 bytes
    kDay = 0x81,       // seconds of the day, an 8-byte double
    kNoEvents = 0x82,  // an empty batch of events
    kEvents = 0x83,    // a batch: 2-byte count, then the events
    kStatus = 0x84,    // a sound buffer's status, 4 bytes
    kBuffer = 0x85,    // a sound buffer made (1) or not (0)
    kLevel = 0x86,     // the cooperative level taken (1) or not (0)
};
enum EventKind : uint8_t { kMove = 0, kClick = 1, kClose = 2 };

const char kBadFile[] = "Ce fichier n'est pas un replay de Shooting Gallery, ou il est abîmé";

void Put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
template <class F, class U>
U Bits(F f) {
    U u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Reads little-endian numbers off a byte range; any read past its end is a
// broken file.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool Done() const { return at_ == n_; }
    uint64_t Get(int bytes) {
        if (n_ - at_ < static_cast<size_t>(bytes)) throw ReplayError(kBadFile);
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t{p_[at_ + i]} << (8 * i);
        at_ += static_cast<size_t>(bytes);
        return v;
    }
    bool Flag() {
        const uint64_t v = Get(1);
        if (v > 1) throw ReplayError(kBadFile);
        return v == 1;
    }

private:
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
};

// One answer off the tape, checked.
struct Answer {
    uint8_t op = 0;
    uint64_t tick = 0;
    double day = 0;
    int32_t status = 0;
    bool flag = false;
    std::vector<InputEvent> events;
};

Answer ReadAnswer(Reader& r, uint64_t lastTick) {
    Answer a;
    a.op = static_cast<uint8_t>(r.Get(1));
    if (a.op <= kTickStep) {
        a.tick = lastTick + a.op;
        a.op = kTickAt;
        return a;
    }
    switch (a.op) {
        case kTickAt:
            a.tick = r.Get(8);
            break;
        case kDay:
            a.day = Bits<uint64_t, double>(r.Get(8));
            if (!(a.day >= 0 && a.day < 86401)) throw ReplayError(kBadFile);
            break;
        case kNoEvents:
            a.op = kEvents;
            break;
        case kEvents: {
            const size_t n = r.Get(2);
            if (n == 0 || n > kMaxBatch) throw ReplayError(kBadFile);
            for (size_t i = 0; i < n; ++i) {
                InputEvent e{InputEvent::Kind::Move};
                switch (r.Get(1)) {
                    case kMove:
                        e.x = Bits<uint32_t, float>(static_cast<uint32_t>(r.Get(4)));
                        e.y = Bits<uint32_t, float>(static_cast<uint32_t>(r.Get(4)));
                        if (!(std::fabs(e.x) <= kMaxCoordinate && std::fabs(e.y) <= kMaxCoordinate))
                            throw ReplayError(kBadFile);
                        break;
                    case kClick:
                        e.kind = InputEvent::Kind::Click;
                        break;
                    case kClose:
                        e.kind = InputEvent::Kind::Close;
                        break;
                    default:
                        throw ReplayError(kBadFile);
                }
                a.events.push_back(e);
            }
            break;
        }
        case kStatus:
            a.status = static_cast<int32_t>(static_cast<uint32_t>(r.Get(4)));
            break;
        case kBuffer:
        case kLevel:
            a.flag = r.Flag();
            break;
        default:
            throw ReplayError(kBadFile);
    }
    return a;
}

}  // namespace

// ---- the file ----------------------------------------------------------------------

std::vector<uint8_t> EncodeReplay(const Replay& replay) {
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    Put(out, kReplayVersion, 2);
    Put(out, static_cast<uint64_t>(replay.mode), 2);
    Put(out, static_cast<uint32_t>(replay.score), 4);
    Put(out, replay.state.size(), 2);
    Put(out, replay.result.size(), 2);
    Put(out, replay.tape.size(), 4);
    for (int64_t v : replay.state) Put(out, static_cast<uint64_t>(v), 8);
    for (int64_t v : replay.result) Put(out, static_cast<uint64_t>(v), 8);
    out.insert(out.end(), replay.tape.begin(), replay.tape.end());
    Put(out, Crc32(out.data(), out.size()), 4);
    return out;
}

Replay DecodeReplay(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < kHeader + 4 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        throw ReplayError(kBadFile);
    Reader head(bytes.data() + sizeof kMagic, kHeader - sizeof kMagic);
    const uint64_t version = head.Get(2);
    if (version > kReplayVersion)
        throw ReplayError("Ce replay vient d'une version plus récente de Shooting Gallery : mettez le jeu à jour");
    if (version == 0) throw ReplayError(kBadFile);
    Replay replay;
    replay.mode = static_cast<int>(head.Get(2));
    replay.score = static_cast<int32_t>(static_cast<uint32_t>(head.Get(4)));
    const size_t states = head.Get(2), results = head.Get(2), tape = head.Get(4);
    if (replay.mode < 1 || replay.mode > 255 || states == 0 || states > kMaxState || results > kMaxResult ||
        tape == 0 || bytes.size() != kHeader + 8 * (states + results) + tape + 4)
        throw ReplayError(kBadFile);
    Reader crc(bytes.data() + bytes.size() - 4, 4);
    if (crc.Get(4) != Crc32(bytes.data(), bytes.size() - 4)) throw ReplayError(kBadFile);
    Reader body(bytes.data() + kHeader, bytes.size() - kHeader - 4);
    for (size_t i = 0; i < states; ++i) replay.state.push_back(static_cast<int64_t>(body.Get(8)));
    for (size_t i = 0; i < results; ++i) replay.result.push_back(static_cast<int64_t>(body.Get(8)));
    const uint8_t* t = bytes.data() + kHeader + 8 * (states + results);
    replay.tape.assign(t, t + tape);
    // Every answer is checked now, so that a replay either plays or is refused before it starts.
    Reader r(replay.tape.data(), replay.tape.size());
    uint64_t last = 0;
    while (!r.Done()) {
        const Answer a = ReadAnswer(r, last);
        if (a.op == kTickAt) last = a.tick;
    }
    return replay;
}

Replay ReadReplayFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    // A replay the player linked to from elsewhere is opened as the file itself.
    const std::string real = FollowOwnLinks(path);
    if (real.empty() || !MayHoldSmallFile(real, kReplayLimit))
        throw ReplayError("Ce fichier n'est pas un replay de Shooting Gallery : " + path);
    switch (ReadSmallFile(real, bytes, kReplayLimit)) {
        case FileRead::Read:
            break;
        case FileRead::Missing:
            throw ReplayError("Replay introuvable : " + path);
        case FileRead::Unreadable:
            throw ReplayError("Replay illisible : " + path);
    }
    return DecodeReplay(bytes);
}

// ---- the frame log ------------------------------------------------------------------

namespace {

// With SG_FRAME_HASHES naming a file, each frame the game presents adds a
// line there: the 64-bit FNV-1a hash of its 800 x 600 palette indices, in
// hexadecimal. The tests compare a round with its replay by it.
void LogFrame(const uint8_t* pixels) {
    static FILE* log = [] {
        const char* path = std::getenv("SG_FRAME_HASHES");
        return path && *path ? std::fopen(path, "ab") : nullptr;  // one "\n" a line on every system
    }();
    if (!log) return;
    std::fprintf(log, "%016llx\n", static_cast<unsigned long long>(FrameHash(pixels)));
    std::fflush(log);
}

}  // namespace

uint64_t FrameHash(const uint8_t* pixels) {
    uint64_t h = 0xCBF29CE484222325ULL;
    for (size_t i = 0; i < static_cast<size_t>(kScreenW) * kScreenH; ++i) h = (h ^ pixels[i]) * 0x100000001B3ULL;
    return h;
}

// ---- recording ---------------------------------------------------------------------

struct RecordingHost::Tape {
    bool on = false;
    int paused = 0;  // OffTape stretches open
    std::vector<uint8_t> bytes;
    uint64_t lastTick = 0;

    // A round left on its setup screen for hours would fill the memory: past
    // what a file may hold, the tape is given up.
    void Check() {
        if (bytes.size() > kReplayLimit - 65536) {
            on = false;
            bytes = {};
        }
    }

    void Tick(uint64_t v) {
        if (!on || paused) return;
        if (v >= lastTick && v - lastTick <= kTickStep) {
            bytes.push_back(static_cast<uint8_t>(v - lastTick));
        } else {
            bytes.push_back(kTickAt);
            Put(bytes, v, 8);
        }
        // A clock that went back (it never should) is written whole, and the next step counts from it.
        lastTick = v;
        Check();
    }
    void Day(double d) {
        if (!on || paused) return;
        bytes.push_back(kDay);
        Put(bytes, Bits<double, uint64_t>(d), 8);
    }
    void Events(const std::vector<InputEvent>& out, size_t from) {
        if (!on || paused) return;
        // An answer the file cannot hold would be refused when played: a
        // batch too long is cut into several, which the game takes alike.
        size_t at = from;
        do {
            const size_t n = std::min(out.size() - at, kMaxBatch);
            if (n == 0) {
                bytes.push_back(kNoEvents);
                return;
            }
            bytes.push_back(kEvents);
            Put(bytes, n, 2);
            for (size_t i = at; i < at + n; ++i) {
                const InputEvent& e = out[i];
                switch (e.kind) {
                    case InputEvent::Kind::Move:
                        bytes.push_back(kMove);
                        Put(bytes, Bits<float, uint32_t>(std::clamp(e.x, -kMaxCoordinate, kMaxCoordinate)), 4);
                        Put(bytes, Bits<float, uint32_t>(std::clamp(e.y, -kMaxCoordinate, kMaxCoordinate)), 4);
                        break;
                    case InputEvent::Kind::Click:
                        bytes.push_back(kClick);
                        break;
                    case InputEvent::Kind::Close:
                        bytes.push_back(kClose);
                        break;
                }
            }
            at += n;
        } while (at < out.size());
        Check();
    }
    void Value(uint8_t op, uint64_t v, int size) {
        if (!on || paused) return;
        bytes.push_back(op);
        Put(bytes, v, size);
    }
};

namespace {

class RecordingBuffer : public HostSoundBuffer {
public:
    RecordingBuffer(std::unique_ptr<HostSoundBuffer> inner, std::shared_ptr<RecordingHost::Tape> tape)
        : inner_(std::move(inner)), tape_(std::move(tape)) {}
    int GetStatus() override {
        const int s = inner_->GetStatus();
        tape_->Value(kStatus, static_cast<uint32_t>(s), 4);
        return s;
    }
    void Play(int flags) override { inner_->Play(flags); }
    void SetVolume(int v) override { inner_->SetVolume(v); }
    void SetPan(int p) override { inner_->SetPan(p); }

private:
    std::unique_ptr<HostSoundBuffer> inner_;
    std::shared_ptr<RecordingHost::Tape> tape_;
};

class RecordingDevice : public HostSoundDevice {
public:
    RecordingDevice(std::unique_ptr<HostSoundDevice> inner, std::shared_ptr<RecordingHost::Tape> tape)
        : inner_(std::move(inner)), tape_(std::move(tape)) {}
    bool SetCooperativeLevel(int level) override {
        const bool ok = inner_->SetCooperativeLevel(level);
        tape_->Value(kLevel, ok, 1);
        return ok;
    }
    std::unique_ptr<HostSoundBuffer> CreateBuffer(const WavData& wav, int slot) override {
        auto b = inner_->CreateBuffer(wav, slot);
        tape_->Value(kBuffer, b != nullptr, 1);
        if (!b) return nullptr;
        return std::make_unique<RecordingBuffer>(std::move(b), tape_);
    }

private:
    std::unique_ptr<HostSoundDevice> inner_;
    std::shared_ptr<RecordingHost::Tape> tape_;
};

}  // namespace

RecordingHost::RecordingHost(Host& inner) : ForwardingHost(inner), tape_(std::make_shared<Tape>()) {}
RecordingHost::~RecordingHost() = default;

void RecordingHost::StartTape() {
    tape_->bytes.clear();
    tape_->lastTick = 0;
    tape_->on = true;
}

std::vector<uint8_t> RecordingHost::StopTape() {
    tape_->on = false;
    return std::move(tape_->bytes);
}

bool RecordingHost::Recording() const { return tape_->on; }

OffTape::OffTape(RecordingHost* recorder) : recorder_(recorder) {
    if (recorder_) ++recorder_->tape_->paused;
}

OffTape::~OffTape() {
    if (recorder_) --recorder_->tape_->paused;
}

uint64_t RecordingHost::Ticks() {
    const uint64_t v = inner_.Ticks();
    tape_->Tick(v);
    return v;
}

double RecordingHost::SecondsOfDay() {
    const double d = inner_.SecondsOfDay();
    tape_->Day(d);
    return d;
}


void RecordingHost::TakeEvents(std::vector<InputEvent>& out) {
    const size_t from = out.size();
    inner_.TakeEvents(out);
    // A move only sets the pointer position, so a run of moves is worth its
    // last one (the SDL host gives no other): the game gets what the tape
    // holds, and a 1000 Hz mouse costs a move per batch, not per millisecond.
    size_t kept = from;
    for (size_t i = from; i < out.size(); ++i) {
        if (kept > from && out[i].kind == InputEvent::Kind::Move && out[kept - 1].kind == InputEvent::Kind::Move)
            --kept;
        out[kept++] = out[i];
    }
    out.resize(kept);
    tape_->Events(out, from);
}

void RecordingHost::Present(const uint8_t* pixels, const std::vector<DrawnText>& texts) {
    LogFrame(pixels);
    inner_.Present(pixels, texts);
}

std::unique_ptr<HostSoundDevice> RecordingHost::OpenSoundDevice() {
    auto d = inner_.OpenSoundDevice();
    if (!d) return nullptr;
    return std::make_unique<RecordingDevice>(std::move(d), tape_);
}


// ---- playing -------------------------------------------------------------------

struct ReplayHost::Player {
    enum class Stage { Before, Playing, After };
    Host& inner;
    std::vector<uint8_t> tape;
    Reader reader;
    Stage stage = Stage::Before;
    uint64_t lastTick = 0;
    // The tape's clock against the inner host's, from the tape's first reading.
    bool based = false;
    uint64_t tapeBase = 0, innerBase = 0;
    // Where both clocks stood when the tape ended: the clock runs on from there.
    uint64_t endTape = 0, endInner = 0;

    Player(Host& h, std::vector<uint8_t> t) : inner(h), tape(std::move(t)), reader(tape.data(), tape.size()) {}

    // The next answer, which must be of the kind asked for: any other means
    // the game took another path than the round did.
    Answer Next(uint8_t op) {
        if (reader.Done()) throw ReplayError("Ce replay ne correspond pas à cette version du jeu");
        Answer a = ReadAnswer(reader, lastTick);
        if (a.op != op) throw ReplayError("Ce replay ne correspond pas à cette version du jeu");
        if (a.op == kTickAt) {
            lastTick = a.tick;
            if (!based) {
                based = true;
                tapeBase = a.tick;
                innerBase = inner.Ticks();
            }
        }
        return a;
    }
    bool Playing() const { return stage == Stage::Playing; }
    // Where the inner clock is when the tape's clock reads tick.
    uint64_t InnerAt(uint64_t tick) const { return tick >= tapeBase ? innerBase + (tick - tapeBase) : innerBase; }
};

namespace {

// A buffer for a machine without sound: it plays nothing, at once.
class SilentBuffer : public HostSoundBuffer {
public:
    int GetStatus() override { return 0; }
    void Play(int) override {}
    void SetVolume(int) override {}
    void SetPan(int) override {}
};

class ReplayBuffer : public HostSoundBuffer {
public:
    ReplayBuffer(std::unique_ptr<HostSoundBuffer> inner, std::shared_ptr<ReplayHost::Player> player)
        : inner_(inner ? std::move(inner) : std::make_unique<SilentBuffer>()), player_(std::move(player)) {}
    int GetStatus() override {
        if (player_->Playing()) return player_->Next(kStatus).status;
        return inner_->GetStatus();
    }
    void Play(int flags) override { inner_->Play(flags); }
    void SetVolume(int v) override { inner_->SetVolume(v); }
    void SetPan(int p) override { inner_->SetPan(p); }

private:
    std::unique_ptr<HostSoundBuffer> inner_;
    std::shared_ptr<ReplayHost::Player> player_;
};

class ReplayDevice : public HostSoundDevice {
public:
    ReplayDevice(std::unique_ptr<HostSoundDevice> inner, std::shared_ptr<ReplayHost::Player> player)
        : inner_(std::move(inner)), player_(std::move(player)) {}
    bool SetCooperativeLevel(int level) override {
        const bool ok = !inner_ || inner_->SetCooperativeLevel(level);
        return player_->Playing() ? player_->Next(kLevel).flag : ok;
    }
    std::unique_ptr<HostSoundBuffer> CreateBuffer(const WavData& wav, int slot) override {
        auto b = inner_ ? inner_->CreateBuffer(wav, slot) : nullptr;
        const bool made = player_->Playing() ? player_->Next(kBuffer).flag : true;
        if (!made) return nullptr;
        return std::make_unique<ReplayBuffer>(std::move(b), player_);
    }

private:
    std::unique_ptr<HostSoundDevice> inner_;  // null: no sound here, the replay plays silent
    std::shared_ptr<ReplayHost::Player> player_;
};

}  // namespace

ReplayHost::ReplayHost(Host& inner, std::vector<uint8_t> tape)
    : ForwardingHost(inner), player_(std::make_shared<Player>(inner, std::move(tape))) {}
ReplayHost::~ReplayHost() = default;

void ReplayHost::StartTape() { player_->stage = Player::Stage::Playing; }

void ReplayHost::EndTape() {
    Player& p = *player_;
    if (p.stage != Player::Stage::Playing || !p.reader.Done())
        throw ReplayError("Ce replay ne correspond pas à cette version du jeu");
    p.stage = Player::Stage::After;
    p.endTape = p.lastTick;
    p.endInner = std::max(p.based ? p.InnerAt(p.lastTick) : 0, inner_.Ticks());
}

uint64_t ReplayHost::Ticks() {
    Player& p = *player_;
    if (p.stage == Player::Stage::Before) return inner_.Ticks();
    if (p.stage == Player::Stage::After) {
        const uint64_t now = inner_.Ticks();
        return p.endTape + (now > p.endInner ? now - p.endInner : 0);
    }
    const uint64_t tick = p.Next(kTickAt).tick;
    // At the round's own pace: this answer is not given before its time has come.
    const uint64_t due = p.InnerAt(tick);
    if (inner_.Ticks() < due) inner_.WaitUntil(due);
    return tick;
}

double ReplayHost::SecondsOfDay() {
    if (!player_->Playing()) return inner_.SecondsOfDay();
    return player_->Next(kDay).day;
}

void ReplayHost::WaitUntil(uint64_t tick) {
    Player& p = *player_;
    if (p.stage == Player::Stage::Before) return inner_.WaitUntil(tick);
    // A tape's tick means nothing on the inner clock until the two are set side by side.
    if (!p.based) return;
    if (p.stage == Player::Stage::After) return inner_.WaitUntil(p.endInner + (tick > p.endTape ? tick - p.endTape : 0));
    inner_.WaitUntil(p.InnerAt(tick));
}


void ReplayHost::TakeEvents(std::vector<InputEvent>& out) {
    // The inner host's events only ever leave: the pointer is the round's.
    std::vector<InputEvent> own;
    inner_.TakeEvents(own);
    for (const InputEvent& e : own)
        if (e.kind != InputEvent::Kind::Move) {
            out.push_back({InputEvent::Kind::Close, 0, 0});
            return;
        }
    if (!player_->Playing()) return;
    const Answer a = player_->Next(kEvents);
    out.insert(out.end(), a.events.begin(), a.events.end());
}

void ReplayHost::Present(const uint8_t* pixels, const std::vector<DrawnText>& texts) {
    LogFrame(pixels);
    inner_.Present(pixels, texts);
}

std::unique_ptr<HostSoundDevice> ReplayHost::OpenSoundDevice() {
    // A machine without sound still shows the round, in silence.
    std::unique_ptr<HostSoundDevice> d;
    try {
        d = inner_.OpenSoundDevice();
    } catch (const GameError&) {
    }
    return std::make_unique<ReplayDevice>(std::move(d), player_);
}


// ---- the player's replays ------------------------------------------------------------

namespace {

// "round-000042-mode1.sgreplay": the round's number; 0 when name is none of ours.
uint64_t RoundNumber(const std::string& name) {
    const std::string head = "round-", ext = kReplayExtension;
    if (name.size() < head.size() + 6 + ext.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return 0;
    uint64_t n = 0;
    size_t i = head.size();
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && n < (uint64_t{1} << 50); ++i)
        n = n * 10 + static_cast<uint64_t>(name[i] - '0');
    return i - head.size() >= 6 && name[i] == '-' ? n : 0;
}

std::string Digits(uint64_t n) {
    std::string s = std::to_string(n);
    return std::string(s.size() < 6 ? 6 - s.size() : 0, '0') + s;
}

}  // namespace

void KeepRoundReplay(const std::string& folder, const Replay& replay) {
    if (folder.empty() || !MakeFolders(folder)) throw GameError("Aucun dossier pour les replays");
    const std::vector<uint8_t> file = EncodeReplay(replay);
    std::vector<std::pair<uint64_t, std::string>> rounds;
    uint64_t last = 0;
    for (const std::string& name : FolderEntries(folder))
        if (const uint64_t n = RoundNumber(name)) {
            rounds.emplace_back(n, name);
            last = std::max(last, n);
        }
    const std::string mode = "mode" + std::to_string(replay.mode);
    const std::string name = "round-" + Digits(last + 1) + "-" + mode + kReplayExtension;
    ReplaceFile(folder + "/" + name, file);
    rounds.emplace_back(last + 1, name);

    // The mode's best round stays for good; a tie keeps the first to reach it.
    const std::string best = folder + "/best-" + mode + kReplayExtension;
    bool better = true;
    try {
        better = replay.score > ReadReplayFile(best).score;
    } catch (const ReplayError&) {
        // None yet, or one this game cannot read: this round takes its place.
    }
    if (better) IgnoringFailure([&] { ReplaceFile(best, file); });

    std::sort(rounds.begin(), rounds.end());
    for (size_t i = 0; i + kKeptRounds < rounds.size(); ++i) RemoveFile(folder + "/" + rounds[i].second);
}

}  // namespace sg
