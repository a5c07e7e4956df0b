/*
 * Builds the files and folders the tests run on: pictures and sounds assembled byte by byte, score
 * files, and the temporary folders that hold them. The picture and sound writers gather a whole
 * file in memory, using Le16 and Le32 for the little-endian fields, and hand it to WriteBytes,
 * which throws if it cannot store it. ProgramFolder and PlayerData derive from TempDir, so path is
 * ready before their own constructors fill the folder or point the environment at it. Paths stay
 * UTF-8 strings and pass through FsPath on their way to the file system.
 */
#include "tests/fixtures.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/system/data_folder.h"
#include "results/best_score.h"

namespace sgtest {

namespace fs = std::filesystem;

namespace {
// Low byte first, with bits above the sixteenth dropped: 0x1234 gives 34 12.
void Le16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Le32(std::vector<uint8_t>& v, uint32_t x) {
    Le16(v, x & 0xFFFF);
    Le16(v, x >> 16);
}
}  // namespace

#ifdef _WIN32
const char kSeparator[] = "\\";
#else
const char kSeparator[] = "/";
#endif

fs::path FsPath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8Of(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

std::vector<uint8_t> SaveRecords(int16_t grid, int16_t scope) {
    std::vector<uint8_t> b(256, 0x5A);
    // Each record is 128 bytes with its score in the first two, low byte first; -8 is stored as F8
    // FF.
    b[0] = static_cast<uint8_t>(grid & 0xFF);
    b[1] = static_cast<uint8_t>((grid >> 8) & 0xFF);
    b[128] = static_cast<uint8_t>(scope & 0xFF);
    b[129] = static_cast<uint8_t>((scope >> 8) & 0xFF);
    return b;
}

int16_t KeepBest(const std::string& path, int16_t mode, int16_t value, sg::Host* clock) {
    sg::BestScores bests;
    bests.at(static_cast<size_t>(mode - 1)) = value;
    sg::KeepBestScores(path, "", bests, sg::kLockWaitMs, clock);
    return *bests[static_cast<size_t>(mode - 1)];
}

std::set<std::string> FolderNames(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(FsPath(dir))) out.insert(Utf8Of(e.path().filename()));
    return out;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(FsPath(path), std::ios::binary);
    if (!f) throw std::runtime_error("cannot write " + path);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream buffers, so a full disk may show only at the flush; left to the destructor, the
    // error would be lost.
    if (!f.flush()) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(FsPath(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteBmp(const std::string& path, int w, int h, const std::function<uint8_t(int, int)>& pixel) {
    // BMP rows are padded to a multiple of four bytes: a width of 19 takes 20, and 100 stays 100.
    const uint32_t stride = (static_cast<uint32_t>(w) + 3) & ~3u;
    const uint32_t offset = 14 + 40 + 256 * 4;
    std::vector<uint8_t> b{'B', 'M'};
    Le32(b, offset + stride * static_cast<uint32_t>(h));
    Le32(b, 0);
    Le32(b, offset);
    Le32(b, 40);
    Le32(b, static_cast<uint32_t>(w));
    Le32(b, static_cast<uint32_t>(h));
    Le16(b, 1);
    Le16(b, 8);
    Le32(b, 0);
    Le32(b, stride * static_cast<uint32_t>(h));
    Le32(b, 2835);
    Le32(b, 2835);
    Le32(b, 256);
    Le32(b, 0);
    // Entries are stored blue first. There must be 256 of them for the pixels to begin at offset,
    // 14 + 40 + 1024 = 1078.
    for (const sg::Rgb& c : sg::Palette()) b.insert(b.end(), {c.b, c.g, c.r, 0});
    // A positive height in the header means that the bottom row comes first.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) b.push_back(pixel(x, y));
        for (uint32_t p = static_cast<uint32_t>(w); p < stride; ++p) b.push_back(0);
    }
    WriteBytes(path, b);
}

std::vector<uint8_t> WavBytes(uint32_t frames, int rate, int channels) {
    const uint32_t dataBytes = frames * static_cast<uint32_t>(channels) * 2;
    std::vector<uint8_t> b{'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36. 100
    // stereo frames make 400 bytes of data and a size of 436.
    Le32(b, 36 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Le32(b, 16);
    Le16(b, 1);
    Le16(b, static_cast<uint32_t>(channels));
    Le32(b, static_cast<uint32_t>(rate));
    Le32(b, static_cast<uint32_t>(rate * channels * 2));
    Le16(b, static_cast<uint32_t>(channels * 2));
    Le16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Le32(b, dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto s = static_cast<int16_t>(3000 * std::sin(i * 0.1));
        for (int c = 0; c < channels; ++c) Le16(b, static_cast<uint16_t>(s));
    }
    return b;
}

void WriteWav(const std::string& path, double seconds, int rate, int channels) {
    WriteBytes(path, WavBytes(static_cast<uint32_t>(seconds * rate), rate, channels));
}

TempDir::TempDir() {
    // Static, so that the folders made in one run draw successive numbers from one seed.
    static std::mt19937_64 rng{std::random_device{}()};
    path = Utf8Of(fs::temp_directory_path() / ("sg-test-" + std::to_string(rng())));
    fs::create_directories(FsPath(path));
}

TempDir::~TempDir() {
    std::error_code ec;
    // Gives the owner's rights back in case a test took them away, which could stop the removal.
    // Errors go to ec because a destructor must not throw.
    fs::permissions(FsPath(path), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(FsPath(path), ec);
}

PlayerData::PlayerData() {
    // Each system's own name for the folder; SDL's setter is on both.
    SDL_setenv("XDG_DATA_HOME", path.c_str(), 1);
    SDL_setenv("APPDATA", path.c_str(), 1);
}

std::string PlayerData::Save() const { return sg::PlayerDataFolder() + "/Save.dat"; }

ProgramFolder::ProgramFolder() {
    using namespace colour;
    constexpr uint8_t key = sg::kMagentaIndex;
    auto solid = [](uint8_t c) { return [c](int, int) { return c; }; };
    // Keyed pictures: see-through corners (or ground) so keyed blits show.
    auto cornered = [](uint8_t c, int size) {
        return [=](int x, int y) { return (x < 3 && y < 3) || (x >= size - 3 && y >= size - 3) ? key : c; };
    };
    WriteBmp(*this / "Target1.bmp", 100, 100, cornered(Target1, 100));
    WriteBmp(*this / "Target2.bmp", 100, 100, cornered(Target2, 100));
    WriteBmp(*this / "Target3.bmp", 19, 19, cornered(Target3, 19));
    WriteBmp(*this / "Bullets.bmp", 300, 74, [=](int x, int) { return x % 30 < 2 ? key : Bullets; });
    WriteBmp(*this / "Mire.bmp", 50, 50, [=](int x, int y) { return x == 25 || y == 25 ? Mire : key; });
    WriteBmp(*this / "back.bmp", 800, 600, solid(Back));
    // The cross is tested first, so it runs over the hole: (150, 150) lies about 71 from the
    // centre and is see-through, (0, 0) about 141 and is black.
    WriteBmp(*this / "Mire2.bmp", 200, 200, [=](int x, int y) {
        if (x == 100 || y == 100) return Mire2;
        return std::hypot(x - 100, y - 100) < 95 ? key : sg::kBlackIndex;
    });
    WriteBmp(*this / "back2.bmp", 800, 600, solid(Back2));
    WriteBmp(*this / "back22.bmp", 549, 521, solid(Back22));
    WriteBmp(*this / "back21.bmp", 549, 521, solid(Back21));
    WriteBmp(*this / "Menu1.bmp", 250, 250, solid(Menu1File));
    WriteBmp(*this / "Menu2.bmp", 250, 250, solid(Menu2File));
    // Start-up asks for "Fire.WAV", so on a case-sensitive system this name also tries the lookup
    // that ignores case.
    WriteWav(*this / "fire.wav", 0.3);
    WriteWav(*this / "reload.wav", 0.4);
}

}  // namespace sgtest
