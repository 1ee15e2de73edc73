#pragma once
// The last line of defence in a program's main(): whatever escapes the program's own
// handling ends it with one line naming what failed, and exit status 1, never with a
// silent abort.

#include "base/Quote.h"

#include <exception>
#include <new>
#include <ostream>
#include <string_view>

namespace zirks::app {

constexpr int Failed = 1;

template <typename Run>
int RunReportingFailures(std::string_view program, std::ostream& err, Run&& run) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
        err << program << ": out of memory\n" << std::flush;
    } catch (const std::exception& error) {
        err << program << ": " << base::Printable(error.what()) << "\n" << std::flush;
    } catch (...) {
        err << program << ": stopped by an error of unknown kind\n" << std::flush;
    }
    return Failed;
}

} // namespace zirks::app
