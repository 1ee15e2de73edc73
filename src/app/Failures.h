#pragma once
// The last line of defence in a program's main(): whatever escapes the program's own
// handling ends it with one line naming what failed, and exit status 1, never with a
// silent abort.

#include <exception>
#include <ostream>
#include <string_view>

namespace zirks::app {

constexpr int Failed = 1;

template <typename Run>
int RunReportingFailures(std::string_view program, std::ostream& err, Run&& run) {
    try {
        return run();
    } catch (const std::exception& error) {
        err << program << ": " << error.what() << "\n" << std::flush;
    } catch (...) {
        err << program << ": stopped by an error of unknown kind\n" << std::flush;
    }
    return Failed;
}

} // namespace zirks::app
