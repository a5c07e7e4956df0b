#include "results/best_score.h"

#include <algorithm>
#include <vector>

#include "platform/errors.h"
#include "platform/safe_file.h"
#include "platform/system/data_folder.h"
#include "platform/system/hang_up.h"
#include "shell/form1.h"

namespace sg {

namespace {
// Far above the two records; a bigger file is not ours to rewrite.
constexpr size_t kLimit = 1u << 20;
// A save another game holds up is tried again this often while the results
// show, and waited for this long at the end of the game.
constexpr long long kRetryEveryMs = 500;
constexpr int kExitWaitMs = 3000;

size_t RecordAt(int16_t mode) { return static_cast<size_t>(mode - 1) * kRecordSize; }

// A record at or past the end, or cut inside its two bytes, reads as 0.
int16_t Record(const std::vector<uint8_t>& bytes, int16_t mode) {
    const size_t at = RecordAt(mode);
    if (mode < 1 || at + 2 > bytes.size()) return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
}

void PutRecord(std::vector<uint8_t>& bytes, int16_t mode, int16_t value) {
    const size_t at = RecordAt(mode);
    if (bytes.size() < at + 2) bytes.resize(at + 2, 0);
    const auto v = static_cast<uint16_t>(value);
    bytes[at] = static_cast<uint8_t>(v & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}

SavePlace PlaceOf(Form1& f) { return BestScorePlace(f.InProgramFolder("\\Save.dat"), PlayerDataFolder()); }

}  // namespace

int16_t ReadBestScoreFile(const std::string& path, int16_t mode) {
    std::vector<uint8_t> bytes;
    if (path.empty() || ReadSmallFile(path, bytes, kLimit) != FileRead::Read) return 0;
    return Record(bytes, mode);
}

void KeepBestScores(const std::string& path, const std::string& seed, BestScores& bests, int waitMs, Host* clock) {
    BestScores kept = bests;
    UpdateSmallFile(
        path, kLimit,
        [&](std::vector<uint8_t>& bytes) {
            const size_t size = bytes.size();
            for (int16_t mode = 1; mode <= 2; ++mode) {
                auto& best = kept[static_cast<size_t>(mode - 1)];
                if (!best) continue;
                // Compared here, under the lock: another game may have kept a greater one since it was shown.
                best = std::max(*best, Record(bytes, mode));
                PutRecord(bytes, mode, *best);
            }
            // A record the file ended inside, now that the file has grown
            // past it, is written as the 0 it read: its old byte and a pad
            // would make another mode's save change what this mode shows.
            for (int16_t mode = 1; mode <= 2; ++mode) {
                const size_t at = RecordAt(mode);
                if (size > at && size < at + 2 && bytes.size() >= at + 2 && !kept[static_cast<size_t>(mode - 1)])
                    PutRecord(bytes, mode, 0);
            }
        },
        seed, waitMs, clock);
    bests = kept;
}

SavePlace BestScorePlace(const std::string& gameSave, const std::string& playerFolder) {
    std::string game = FollowOwnLinks(gameSave);
    // A folder, a pipe, a device or a huge file bearing the name is not the
    // game's: it is neither read nor replaced, and the game's folder then
    // takes no Save.dat.
    if (!game.empty() && !MayHoldSmallFile(game, kLimit)) game.clear();
    if (!game.empty() && CanReplaceFile(game)) return {game, game, ""};
    if (playerFolder.empty() || !MakeFolders(playerFolder)) return {game, "", ""};
    const std::string own = FollowOwnLinks(playerFolder + "/Save.dat");
    if (own.empty() || !MayHoldSmallFile(own, kLimit)) return {game, "", ""};
    std::vector<uint8_t> bytes;
    if (ReadSmallFile(own, bytes, kLimit) != FileRead::Missing) return {own, own, ""};
    return {game, own, game};
}

int16_t Form1::ReadBestScore(int16_t mode) {
    const int16_t stored = ReadBestScoreFile(PlaceOf(*this).read, mode);
    if (mode < 1 || mode > 2) return stored;
    const auto& unsaved = UnsavedBest[static_cast<size_t>(mode - 1)];
    return unsaved && *unsaved > stored ? *unsaved : stored;
}

int16_t Form1::WriteBestScore(int16_t mode, int16_t value) {
    if (mode < 1 || mode > 2) throw GameError("Enregistrement inconnu");
    // Kept in the game first: if it cannot reach the disk now, it is tried again.
    auto& unsaved = UnsavedBest[static_cast<size_t>(mode - 1)];
    unsaved = unsaved ? std::max(*unsaved, value) : value;
    HoldQuit(true);
    return *SaveUnsavedBest(kLockWaitMs)[static_cast<size_t>(mode - 1)];
}

BestScores Form1::SaveUnsavedBest(int waitMs) {
    const SavePlace place = PlaceOf(*this);
    if (place.write.empty()) throw GameError("Aucun dossier pour les meilleurs scores");
    BestScores kept = UnsavedBest;
    KeepBestScores(place.write, place.seed, kept, waitMs, &host_);
    UnsavedBest = {};
    HoldQuit(false);
    return kept;
}

void Form1::RetryUnsavedBest() {
    const bool unsaved = UnsavedBest[0] || UnsavedBest[1];
    if (!unsaved && UnloggedRounds.empty()) return;
    const long long now = TickCount();
    if (now < NextSaveTry) return;
    NextSaveTry = now + kRetryEveryMs;
    if (unsaved) IgnoringFailure([&] { SaveUnsavedBest(0); });
    IgnoringFailure([&] { LogUnloggedRounds(0); });
}

void Form1::SaveBeforeExit() {
    // A watched round has nothing to save, and its host's clock may be the broken tape's.
    if (!WatchingReplay) {
        // One wait for both files: a game stuck on a lock holds the quit up this long at most.
        const long long giveUp = TickCount() + kExitWaitMs;
        if (UnsavedBest[0] || UnsavedBest[1]) IgnoringFailure([&] { SaveUnsavedBest(kExitWaitMs); });
        const long long left = std::max(giveUp - TickCount(), 0LL);
        IgnoringFailure([&] { LogUnloggedRounds(static_cast<int>(left)); });
    }
    // A Ctrl+\ held for these saves dumps core now.
    CoreDumpIfAsked();
}

}  // namespace sg
