#pragma once
// A fresh directory for each test, and the warnings a test's code gave.

#include "../base/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zirks::testing {

class SavedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        caseFolder = std::make_unique<CaseFolder>();
        dir = caseFolder->Path();
    }
    void TearDown() override { caseFolder.reset(); }

    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The names in the directory, so that no temporary file is left behind unseen.
    std::vector<std::string> Names() const { return NamesIn(dir); }
    static std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Each name in the folder with what it is: a regular file's bytes, or its kind.
    static std::map<std::string, std::string> Contents(const std::filesystem::path& folder) {
        std::map<std::string, std::string> contents;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const auto type = entry.symlink_status().type();
            contents[entry.path().filename().string()] =
                type == std::filesystem::file_type::regular
                    ? Read(entry.path())
                    : "<kind " + std::to_string(static_cast<int>(type)) + ">";
        }
        return contents;
    }

    std::unique_ptr<CaseFolder> caseFolder;
    std::filesystem::path dir;
    std::vector<std::string> warnings;
    std::function<void(const std::string&)> warn = [this](const std::string& w) {
        warnings.push_back(w);
    };
};

} // namespace zirks::testing
