#include <csignal>

#include "platform/system/hang_up.h"

namespace sg {
namespace {

volatile std::sig_atomic_t gHungUp = 0;

void OnHangUp(int) { gHungUp = 1; }

}  // namespace

void CatchHangUp() {
    struct sigaction now {};
    if (::sigaction(SIGHUP, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction catching {};
    catching.sa_handler = OnHangUp;
    sigemptyset(&catching.sa_mask);
    catching.sa_flags = SA_RESTART;
    ::sigaction(SIGHUP, &catching, nullptr);
}

bool HungUp() {
    if (!gHungUp) return false;
    gHungUp = 0;
    return true;
}

}  // namespace sg
