// Arbitrary bytes as a key script, read both ways a script is read: from text in memory
// and from an open file in pieces. Both must agree, line for line and fault for fault,
// and what they accept must be a script the virtual host can play.

#include "hosts/virtual/KeyScript.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace zirks::hosts;

struct Outcome {
    std::optional<KeyScript> script;
    std::string error;
    int line = 0;
};

template <typename Read>
Outcome Attempt(Read read) {
    Outcome outcome;
    try {
        outcome.script = read();
    } catch (const ScriptError& error) {
        outcome.error = error.what();
        outcome.line = error.Line();
    }
    return outcome;
}

[[noreturn]] void Wrong(const std::string& what) {
    std::fprintf(stderr, "key script reader: %s\n", what.c_str());
    std::abort();
}

int File() {
    static const int fd = memfd_create("script", 0);
    if (fd < 0)
        Wrong("no memory file");
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Outcome fromText = Attempt([&] { return ParseKeyScript(text); });

    const int fd = File();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size) ||
        lseek(fd, 0, SEEK_SET) != 0)
        Wrong("cannot fill the memory file");
    const Outcome fromFile = Attempt([&] { return ReadKeyScript(fd); });

    if (fromText.error != fromFile.error)
        Wrong("text and file differ: \"" + fromText.error + "\" and \"" + fromFile.error + "\"");
    if (!fromText.script) {
        // A message names a line that exists and quotes little.
        if (fromText.line < 1 || fromText.error.size() > 400)
            Wrong("a bad message: " + fromText.error);
        for (const char c : fromText.error)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                Wrong("an unprintable byte in a message");
        return 0;
    }
    const KeyScript& a = *fromText.script;
    const KeyScript& b = *fromFile.script;
    if (a.size() != b.size())
        Wrong("text and file read different numbers of lines");
    std::int64_t previous = 0;
    int previousLine = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].AtMs != b[i].AtMs || a[i].What != b[i].What || a[i].Key() != b[i].Key() ||
            a[i].X() != b[i].X() || a[i].Y() != b[i].Y() || a[i].Down() != b[i].Down() ||
            a[i].Line != b[i].Line)
            Wrong("text and file read line " + std::to_string(a[i].Line) + " differently");
        if (a[i].AtMs < previous || a[i].Line <= previousLine)
            Wrong("times or lines out of order at line " + std::to_string(a[i].Line));
        const std::string key = a[i].Key();
        if (a[i].What == ScriptEvent::Kind::Key &&
            !(key.size() == 1 || (key.size() == 2 && key[0] == '\0')))
            Wrong("a key that is neither a character nor an extended key");
        previous = a[i].AtMs;
        previousLine = a[i].Line;
    }
    return 0;
}
