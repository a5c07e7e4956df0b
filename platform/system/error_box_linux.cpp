#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "platform/system/error_box.h"

namespace sg {
namespace {

constexpr int kEnding[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
struct sigaction gSaved[sizeof kEnding / sizeof kEnding[0]];

std::atomic<bool> gShowing{false};
pid_t gForker = 0;

void BeforeFork() {
    if (gShowing) gForker = ::getpid();
}

// The box's own end: the game has already failed, and nothing waits to be
// saved while it shows; the box's process goes with the game.
void EndAsTheBoxDoes(int) { ::_exit(1); }

void InChild() {
    if (!gShowing) return;
    // The box's process is killed when the game goes, even by SIGKILL.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != gForker) ::_exit(1);  // the game went before the line above
}

}  // namespace

ErrorBoxGuard::ErrorBoxGuard() {
    static const bool registered = ::pthread_atfork(BeforeFork, nullptr, InChild) == 0;
    (void)registered;
    gShowing = true;
    // The window library turns these into a quit event, which nobody reads
    // while the box waits: they end the game here, with the status the box's
    // OK gives, and a quit with its core dump. One the player chose to
    // ignore (nohup) stays ignored.
    for (size_t i = 0; i < sizeof kEnding / sizeof kEnding[0]; ++i) {
        struct sigaction ending {};
        ending.sa_handler = kEnding[i] == SIGQUIT ? SIG_DFL : EndAsTheBoxDoes;
        sigemptyset(&ending.sa_mask);
        ::sigaction(kEnding[i], nullptr, &gSaved[i]);
        if (gSaved[i].sa_handler != SIG_IGN) ::sigaction(kEnding[i], &ending, nullptr);
    }
}

ErrorBoxGuard::~ErrorBoxGuard() {
    for (size_t i = 0; i < sizeof kEnding / sizeof kEnding[0]; ++i) ::sigaction(kEnding[i], &gSaved[i], nullptr);
    gShowing = false;
}

}  // namespace sg
