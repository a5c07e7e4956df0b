/*
 * Starts the game, shows the menu and runs the mode chosen there until the player quits. Run calls
 * Form_Load, which sets up display and sound and then stays in ModeDispatch, a loop with no normal
 * exit. QuitGame ends it by throwing ProgramEnd, which Run turns into the exit status. The drawing
 * and clock helpers at the end use objects that StartUp creates, so they must not be called before
 * it.
 */
#include "shell/form1.h"

#include <cstdio>
#include <exception>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/printable.h"

namespace sg {

// Timer1 is a reference into window_, which is declared earlier in the class and so already built
// here. The handlers capture this, so the window must not call them once the Form1 is gone.
Form1::Form1(Host& host) : host_(host), window_(host), Timer1(window_.timer()) {
    window_.SetHandlers({
        [this](float x, float y) { Form_MouseMove(0, 0, x, y); },
        [this] { Form_Click(); },
        [this] { Timer1_Timer(); },
        // Closing the window ends the game as the quit box does.
        [this] { QuitGame(); },
    });
}

int Form1::Run() {
    // Losing the display may end the program where no event reaches the game's loop.
    gAtDisplayLoss = [this] { SaveBeforeExit(); };
    struct Unset {
        // The hook captures this, so it is cleared on every way out of Run, exceptions included.
        ~Unset() { gAtDisplayLoss = nullptr; }
    } unset;
    try {
        Form_Load();
    } catch (const ProgramEnd& end) {
        return end.status;
    } catch (const std::exception& e) {
        SaveBeforeExit();
        // Any failure nothing handled, the game's own or the library's.
        std::fprintf(stderr, "shooting-gallery: %s\n", Printable(e.what()).c_str());
        std::fflush(stderr);
        host_.ShowError("Shooting Gallery", e.what());
        host_.ShowCursor(true);
        return 1;
    }
    return 0;
}

void Form1::Form_Load() {
    StartUp();
    SoundStartUp();
    // WatchReplay does not return, so a watched replay never reaches the menu.
    if (WatchingReplay) WatchReplay();
    ModeDispatch();
}

void Form1::StartUp() {
    DirectX = std::make_shared<DirectX7>(host_);
    DD = DirectX->DirectDrawCreate("");
    DD->SetCooperativeLevel(0, 19);
    DD->SetDisplayMode(800, 600, 8, 0, 0);
    Primary = DD->CreateSurface(33, 536, 1);
    Backbuffer = Primary->GetAttachedSurface(4);

    // The transparent colour is whatever magenta becomes on the back buffer.
    Backbuffer->SetForeColor(kMagenta);
    Backbuffer->SetFillColor(kMagenta);
    Backbuffer->SetFillStyle(0);
    Backbuffer->DrawBox(0, 0, 800, 600);
    Backbuffer->SetFillStyle(1);
    Backbuffer->Lock(MakeRect(0, 0, 1, 1), 1);
    const uint32_t ColorKeyIndex = Backbuffer->GetLockedPixel(0, 0);
    Backbuffer->Unlock(MakeRect(0, 0, 1, 1));

    struct Row {
        const char* file;
        std::shared_ptr<Surface>* var;
        bool keyed;
    };
    // Each row pairs a picture with the member that receives it; keyed ones get the transparent
    // colour. The menu pictures cross over: Menu2.bmp goes to Menu1, which Menu draws on the left,
    // and Menu1.bmp to Menu2, on the right.
    const Row rows[] = {
        {"\\Target1.bmp", &Target1, true}, {"\\Target2.bmp", &target2, true}, {"\\Target3.bmp", &target3, true},
        {"\\Bullets.bmp", &Bullets, true}, {"\\Mire.bmp", &Mire, true},       {"\\back.bmp", &BackGround, false},
        {"\\Mire2.bmp", &Mire2, true},     {"\\back2.bmp", &BackGround2, false}, {"\\back22.bmp", &Back2, false},
        {"\\back21.bmp", &Back1, false},   {"\\Menu1.bmp", &Menu2, false},     {"\\Menu2.bmp", &Menu1, false},
    };
    for (const Row& r : rows) {
        *r.var = DD->CreateSurfaceFromFile(InProgramFolder(r.file));
        // Low and high ends of the key are the same, so exactly one colour is transparent.
        if (r.keyed) (*r.var)->SetColorKey(kColorKeySrcBlt, {ColorKeyIndex, ColorKeyIndex});
    }
}

void Form1::ModeDispatch() {
    for (;;) {
        Menu();
        switch (GameMode) {
            case 1:
            case 2:
                Running = false;
                RoundLength = 15;
                Level = 4;
                InMenu = false;
                // Must be cleared on each entry: left set from the last visit, it would make game2
                // return after its first round without opening the results.
                QuitToMenu = false;
                if (GameMode == 1)
                    Game();
                else
                    game2();
                break;
            case kCarnetMode:
                InMenu = false;
                QuitToMenu = false;
                ShowCarnet();
                break;
            case 3:
                // Throws, so control does not fall through to default.
                QuitGame();
            default:
                break;
        }
    }
}

// Returns once GameMode is no longer 0. Nothing in the loop sets it, so the choice has to come
// from an event handler run while events are pumped; clearing it first keeps the previous choice
// from ending the menu at once.
void Form1::Menu() {
    GameMode = 0;
    InMenu = true;
    do {
        PumpEvents();
        Backbuffer->BltColorFill(MakeRect(0, 0, 0, 0), 0);
        Backbuffer->BltFast(100, 170, *Menu1, MakeRect(0, 0, 0, 0), kBltWait);
        Backbuffer->BltFast(450, 170, *Menu2, MakeRect(0, 0, 0, 0), kBltWait);
        TextStyle(kBlue, 20);
        Backbuffer->DrawText(300, 550, "Quitter", false);
        Backbuffer->SetFillStyle(1);
        Backbuffer->DrawBox(270, 540, 410, 600);
        DrawCarnetButton();
        PumpEvents();
        PumpEvents();
        // Drawn last, after the events, so the sight lies over the buttons at the latest mouse
        // position.
        Backbuffer->BltFast(RoundHalfEven(MouseX - 25), RoundHalfEven(MouseY - 25), *Mire, MakeRect(0, 0, 0, 0),
                            kBltWaitSrcColorKey);
        Primary->Flip(nullptr, 1);
        PumpEvents();
    } while (GameMode == 0);
    InMenu = false;
}

// Saving comes first, while the display objects still exist. After the resets, TickCount and
// TextStyle would go through null pointers, so nothing that runs while ProgramEnd unwinds to Run
// may call them.
void Form1::QuitGame(int status) {
    SaveBeforeExit();
    Primary.reset();
    Backbuffer.reset();
    DirectX.reset();
    DD.reset();
    Target1.reset();
    target2.reset();
    BackGround.reset();
    Mire.reset();
    host_.ShowCursor(true);
    throw ProgramEnd{status};
}

// The colour and font stay on the back buffer until the next call, so set them before each text
// that needs a different style.
void Form1::TextStyle(uint32_t color, int points) {
    Backbuffer->SetForeColor(color);
    Font.Name = "impact";
    Font.Size = points;
    Backbuffer->SetFont(Font);
}

long long Form1::TickCount() { return DirectX->TickCount(); }

void Form1::PumpEvents() { window_.PumpEvents(); }

void Form1::ReseedFromClock() { random_.Reseed(static_cast<float>(host_.SecondsOfDay())); }

double Form1::NextRandom() { return random_.Next(); }

std::string Form1::ProgramFolder() { return host_.ProgramFolder(); }

std::string Form1::InProgramFolder(const std::string& name) { return ResolvePath(ProgramFolder(), name); }

void Form1::WaitForFrame(long long lastFrameTick) {
    // Sleep rather than spin: the next frame is due once more than 50 ms
    // have passed since the last one.
    const long long due = lastFrameTick + 51;
    // WaitUntil takes an absolute tick, not a duration: after a frame at 1000 it wakes at 1051,
    // the first tick to pass game2's test for more than 50 ms. A frame already due returns at
    // once.
    if (due > TickCount()) host_.WaitUntil(static_cast<uint64_t>(due));
}

}  // namespace sg
