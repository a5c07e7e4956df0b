#include <csignal>

#include "platform/system/hang_up.h"

namespace sg {
namespace {

volatile std::sig_atomic_t gHungUp = 0;
volatile std::sig_atomic_t gHold = 0;
volatile std::sig_atomic_t gQuitAsked = 0;

void OnHangUp(int) { gHungUp = 1; }

// Only what is safe in a signal handler: the default action back, and the
// signal sent again and let through, in a handler too.
void DumpCore() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGQUIT, &dfl, nullptr);
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGQUIT);
    ::raise(SIGQUIT);
    ::sigprocmask(SIG_UNBLOCK, &quit, nullptr);
}

void OnQuit(int) {
    if (!gHold || gQuitAsked) {
        DumpCore();
        return;
    }
    gQuitAsked = 1;
    gHungUp = 1;
}

void Catch(int signal, void (*handler)(int)) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction catching {};
    catching.sa_handler = handler;
    sigemptyset(&catching.sa_mask);
    catching.sa_flags = SA_RESTART;
    ::sigaction(signal, &catching, nullptr);
}

}  // namespace

void CatchHangUp() {
    Catch(SIGHUP, OnHangUp);
    Catch(SIGQUIT, OnQuit);
}

bool HungUp() {
    if (!gHungUp) return false;
    gHungUp = 0;
    return true;
}

void HoldQuit(bool hold) { gHold = hold; }

void CoreDumpIfAsked() {
    if (gQuitAsked) DumpCore();
}

}  // namespace sg
