/*
 * Passes a hang-up on as SIGTERM, leaving SIGHUP alone where it is already ignored or cannot be
 * queried.
 */
#include "app/window/HangUp.h"

#include <csignal>

#include <signal.h>

namespace zirks::app {

namespace {

void HangUp(int) {
    std::raise(SIGTERM);
}

} // namespace

void EndOnHangUp() {
    struct sigaction current {};
    if (::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
        std::signal(SIGHUP, HangUp);
}

} // namespace zirks::app
