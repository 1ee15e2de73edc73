#pragma once
// Running part of a test as another, unprivileged user (nobody, 65534), as a player's
// own program runs when root set the files up, or as root runs on a player's files.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zirks::testing {

constexpr uid_t Nobody = 65534;

inline bool IsRoot() {
    return ::geteuid() == 0;
}

// Runs `part` in a child process as nobody, with no groups, and returns its exit status
// (its return value), or -1 when the child could not become nobody or died. Only root
// can do this.
inline int AsNobody(const std::function<int()>& part) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
            ::setresuid(Nobody, Nobody, Nobody) != 0)
            ::_exit(126);
        ::_exit(part());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// True when every folder from the root down to `dir` lets any user through.
inline bool EveryoneCanEnter(const std::filesystem::path& dir) {
    std::filesystem::path walked;
    for (const auto& part : std::filesystem::absolute(dir)) {
        walked /= part;
        struct stat status {};
        if (::stat(walked.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0)
            return false;
    }
    return true;
}

// A fresh folder for the running test case, under the system's temporary folder rather
// than the build tree: a checkout may sit in a private home that nobody cannot enter, and
// a case that drops to nobody must reach its files. Removed with all it holds at the end.
class CaseFolder {
public:
    CaseFolder() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::path top = fs::temp_directory_path(ignored);
        if (top.empty() || !EveryoneCanEnter(top))
            top = "/tmp";
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string pattern = (top / ("zirks-" + std::string(test->test_suite_name()) + "." +
                                      test->name() + ".XXXXXX"))
                                  .string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a folder for the test in " + top.string());
        path_ = pattern;
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_exec |
                                   fs::perms::group_read | fs::perms::others_exec |
                                   fs::perms::others_read);
    }
    ~CaseFolder() {
        // A case that took a folder's rights away gives them back before it goes.
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto it = fs::recursive_directory_iterator(
                 path_, fs::directory_options::skip_permission_denied, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored))
            if (it->symlink_status(ignored).type() == fs::file_type::directory)
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    CaseFolder(const CaseFolder&) = delete;
    CaseFolder& operator=(const CaseFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace zirks::testing
