/*
 * Gives a board process its clock readings, its own name and its way of stopping. One helper
 * builds the set of stopping signals, so the set that is blocked and the set later waited for are
 * the same; blocking has to come first.
 */
#include "board/Process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>

#include <pthread.h>
#include <unistd.h>

namespace zirks::board {

namespace {

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    return signals;
}

} // namespace

TimeMs SystemNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string UtcNowText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms));
    return text;
}

std::string WorkerName() {
    char host[256] = {};
    // One byte is held back, so a name cut short at 255 bytes still ends in the zero the array
    // began with.
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
        return "board:" + std::to_string(getpid());
    return std::string(host) + ":" + std::to_string(getpid());
}

void BlockStopSignals() {
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int WaitForStopSignal() {
    const sigset_t signals = StopSignals();
    int received = 0;
    // sigwait needs the signals blocked beforehand, or their default action ends the process.
    sigwait(&signals, &received);
    return received;
}

} // namespace zirks::board
