// Arbitrary bytes as zirks-sim's command line, run in this process on files in a scratch
// folder: a script, a bad script, a folder, links to one file, an existing result. The
// arguments are the input split at zero bytes; a '/' becomes '_', so that every path
// names something in the scratch folder. Whatever the options, the run returns a status
// of 0, 1 or 2 and never ends the process; a refused run leaves the existing files as
// they were.

#include "app/sim/Sim.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Discards what it is given.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

[[noreturn]] void Wrong(const std::string& what) {
    std::fprintf(stderr, "zirks-sim options: %s\n", what.c_str());
    std::abort();
}

void Put(const char* name, const std::string& text) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

std::string Get(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* const Script = "0.1 Left\n0.2 Up\n0.3 Down\n0.4 Esc\n";
const char* const Kept = "kept\n";

// The scratch folder as each run finds it.
void Lay() {
    Put("keys", Script);
    Put("bad.keys", "1 Jump\n");
    Put("kept", Kept);
    ::unlink("link");
    ::symlink("kept", "link");
    ::unlink("hard");
    ::link("kept", "hard");
    ::mkdir("dir", 0755);
}

std::string ScratchFolder;

void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFolder, ignored);
}

struct Scratch {
    int in = -1;
    int out = -1;
    int home = -1;
    int folder = -1;
    NullBuffer nothing;
    std::ostream sink{&nothing};

    Scratch() {
        // In memory where there is such a file system: a disk's truncations and syncs
        // would cost more than the runs.
        char inMemory[] = "/dev/shm/zirks-sim-fuzz-XXXXXX";
        char onDisk[] = "/tmp/zirks-sim-fuzz-XXXXXX";
        char* name = ::mkdtemp(inMemory);
        if (name == nullptr)
            name = ::mkdtemp(onDisk);
        if (name == nullptr)
            Wrong("no scratch folder");
        ScratchFolder = name;
        std::atexit(RemoveScratch);
        // The fuzzer's own folders are named relative to where it started.
        home = ::open(".", O_RDONLY | O_DIRECTORY);
        folder = ::open(name, O_RDONLY | O_DIRECTORY);
        if (home < 0 || folder < 0)
            Wrong("no scratch folder");
        in = memfd_create("stdin", 0);
        out = ::open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0)
            Wrong("no standard streams");
        const std::string script = Script;
        if (::write(in, script.data(), script.size()) != static_cast<ssize_t>(script.size()))
            Wrong("cannot fill standard input");
    }
};

} // namespace

// Allocation stacks of a few frames are enough to tell where a bad block came from, and
// far cheaper to take at every allocation than the default thirty.
extern "C" const char* __asan_default_options() {
    return "malloc_context_size=5:quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    // A refused run changes nothing (that is checked below), so only a run that went on
    // leaves files to lay afresh.
    static bool laid = false;
    if (::fchdir(scratch.folder) != 0)
        Wrong("cannot enter the scratch folder");
    if (!laid)
        Lay();
    laid = true;

    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size && args.size() <= 16; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0')
            args.emplace_back();
        else
            args.back() += c == '/' ? '_' : c;
    }
    if (::lseek(scratch.in, 0, SEEK_SET) != 0)
        Wrong("cannot rewind standard input");

    zirks::app::SimIo io;
    io.In = scratch.in;
    io.Out = scratch.out;
    io.Text = &scratch.sink;
    io.Err = &scratch.sink;
    io.Terminal = &scratch.sink;
    // The options and the files are the subject, not the game.
    io.Play = false;
    // One parser for every run, as building it costs more than most runs.
    static zirks::app::SimCommand command;
    const int status = command.Run(args, io);
    if (status < 0 || status > 2)
        Wrong("status " + std::to_string(status));
    if (status == 2 && (Get("kept") != Kept || Get("keys") != Script))
        Wrong("a refused run changed a file");
    if (status != 2)
        laid = false;
    if (::fchdir(scratch.home) != 0)
        Wrong("cannot leave the scratch folder");
    return 0;
}
