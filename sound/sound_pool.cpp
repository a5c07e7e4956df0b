/*
 * Plays the game's sound effects through a pool of slots, so that one shot can sound over another.
 * Start-up opens the device, sets the folder and only then fills the slots, since loading needs
 * both DS and SoundFolder. A play looks for a free slot from CurrentSlot on, loads the requested
 * file into it, sets pan and volume, then starts it. Loading comes before those settings because
 * it replaces the slot's buffer. SoundsStarted numbers the starts, and those numbers decide which
 * slot gives way when all are busy.
 */
#include "shell/form1.h"

#include "platform/files.h"

namespace sg {

void Form1::SoundStartUp() {
    SetupDX7Sound();
    if (QuitToMenu) QuitGame(1);  // the game cannot start without its sounds
    SoundDir(ProgramFolder());
    CreateBuffers(10, "Fire.WAV");
}

void Form1::SetupDX7Sound() {
    try {
        DS = DirectX->DirectSoundCreate("");
        DS->SetCooperativeLevel(0, 2);
    } catch (const MissingLibrary& e) {
        host_.ShowError("Error", e.what());
        QuitToMenu = true;
    } catch (const GameError&) {
        host_.ShowError("Error", "Votre carte son est occupée, vous ne pouvez pas lancer le jeu");
        QuitToMenu = true;
    }
}

void Form1::SoundDir(const std::string& FolderPath) { SoundFolder = FolderPath + "\\"; }

void Form1::CreateBuffers(int16_t AmountOfBuffer, const std::string& DefaultFile) {
    // The count given is the highest index, so 10 makes eleven slots, 0 to 10.
    SoundSlots.assign(static_cast<size_t>(AmountOfBuffer) + 1, SoundSlot{});
    for (int16_t i = 0; i <= AmountOfBuffer; ++i) {
        DX7LoadSound(i, DefaultFile);
        VolumeLevel(i, 100);
    }
}

void Form1::DX7LoadSound(int16_t Buffer, const std::string& sfile) {
    // Any failure leaves the slot as it was.
    try {
        if (!DS || Buffer < 0 || static_cast<size_t>(Buffer) >= SoundSlots.size()) return;
        // The folder ends with "\"; the folder part itself is matched exactly.
        const std::string folder = SoundFolder.substr(0, SoundFolder.size() - 1);
        auto b = DS->CreateSoundBufferFromFile(ResolvePath(folder, sfile), Buffer);
        SoundSlots[Buffer].SoundBuffer = std::move(b);
        SoundSlots[Buffer].Loaded = true;
    } catch (const GameError&) {
    }
}

void Form1::PlaySoundAnyBuffer(const std::string& Filename, int Volume, int PanValue, int LoopIt) {
    const int16_t top = Check16(static_cast<long>(SoundSlots.size()) - 1);
    if (top < 0) return;
    // Counts busy slots: with top at 10, the eleventh busy one makes it 11, so the search ends
    // after one full turn.
    int checked = 0;
    while (SoundSlots[CurrentSlot].SoundBuffer && SoundSlots[CurrentSlot].SoundBuffer->GetStatus() == 1) {
        // Every voice busy: waiting would hold up the game (and its events)
        // for as long as a storm of clicks lasts, so the oldest sound gives way.
        if (++checked > top) {
            CurrentSlot = OldestSlot();
            break;
        }
        CurrentSlot = CurrentSlot >= top ? 0 : add16(CurrentSlot, 1);
    }
    DX7LoadSound(CurrentSlot, Filename);
    if (PanValue != 50) PanSound(CurrentSlot, PanValue);
    if (Volume < 100) VolumeLevel(CurrentSlot, Volume);
    SoundSlot& slot = SoundSlots[CurrentSlot];
    if (slot.Loaded) {
        slot.SoundBuffer->Play(LoopIt);
        slot.Started = ++SoundsStarted;
    }
}

int16_t Form1::OldestSlot() const {
    size_t oldest = 0;
    for (size_t i = 1; i < SoundSlots.size(); ++i)
        if (SoundSlots[i].Started < SoundSlots[oldest].Started) oldest = i;
    return static_cast<int16_t>(oldest);
}

void Form1::PanSound(int16_t Buffer, int PanValue) {
    auto& b = SoundSlots[Buffer].SoundBuffer;
    if (!b) return;
    // The two ends go past the formula, which would give only -5000 and 5000; 75 gives 7500 - 5000
    // = 2500.
    if (PanValue == 0)
        b->SetPan(-10000);
    else if (PanValue == 100)
        b->SetPan(10000);
    else
        b->SetPan(sub16(mul16(PanValue, 100), 5000));
}

void Form1::VolumeLevel(int16_t Buffer, int Volume) {
    auto& b = SoundSlots[Buffer].SoundBuffer;
    if (!b) return;
    // 100 gives 0, DirectSound's full volume; 50 gives -3000, which is 30 dB quieter.
    b->SetVolume(sub16(mul16(Volume, 60), 6000));
}

}  // namespace sg
