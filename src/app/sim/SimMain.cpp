// zirks-sim: the game on the virtual host. Keys come from a script, the clock is
// virtual, and the results are a screenshot, a final dump and a trace of landings.

#include "app/sim/Sim.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A standard stream the program was started without is taken by /dev/null opened the
// wrong way round: it keeps the number from the next file opened (a result written to
// "-" must never land in another output), and reading or writing it still fails as
// the closed stream would.
void HoldClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    HoldClosedStandardStreams();
    // A reader that closes its end of a pipe is an error each output tells of, with its
    // name, not the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    zirks::app::SimIo io;
    io.Text = &std::cout;
    io.Err = &std::cerr;
    io.Terminal = &std::cout;
    const int status = zirks::app::RunSim(args, io);
    // Help and version go through the C++ stream: its failure counts too.
    if (!std::cout.flush()) {
        std::cerr << "zirks-sim: cannot write standard output: " << std::strerror(EBADF) << "\n";
        return zirks::app::SimFailed;
    }
    return status;
}
