#pragma once
// Runs one of the programs through the shell and collects what it did.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace zirks::testing {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string OutputPath(const std::string& name) {
    return std::string(ZIRKS_OUTPUT_DIR) + "/" + name;
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// `text` as one word of a shell command line, whatever characters it holds.
inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// `command` is a shell command line, its words quoted where they need it (Quoted); its
// output goes to files named after the test.
inline Outcome RunCommand(const std::string& command) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have slashes in their names.
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string stem = OutputPath(name);
    const std::string line = "{ " + command + "; } >" + Quoted(stem + ".out") + " 2>" +
                             Quoted(stem + ".err") + " </dev/null";
    const int raw = std::system(line.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = ReadAll(stem + ".out");
    outcome.err = ReadAll(stem + ".err");
    return outcome;
}

} // namespace zirks::testing
