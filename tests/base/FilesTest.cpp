/*
 * Checks the reading and replacing of whole files against real files, links, pipes and devices, in
 * a folder that is new for each case and removed after it. A case sets up the folder, calls the
 * base functions, and then looks at the disk through the fixture's own helpers, so that the checks
 * do not lean on the code they test. The cases about owners and about a sticky folder need root
 * and are skipped without it.
 */
#include "Unprivileged.h"

#include "base/ReadFile.h"
#include "base/ReplaceFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace zirks::testing {
namespace {

namespace fs = std::filesystem;

class BaseFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        caseFolder = std::make_unique<CaseFolder>();
        dir = caseFolder->Path();
    }
    void TearDown() override { caseFolder.reset(); }
    static void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // stat follows links, so a link gives its target's mode. The mask drops the file type and
    // keeps the permission, set-id and sticky bits: 0100600 becomes 0600.
    static unsigned Mode(const fs::path& path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return status.st_mode & 07777;
    }
    // Lists only the top of the folder, names starting with a dot included, so a temporary left
    // behind shows up. Sorted, because directory_iterator gives no fixed order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::unique_ptr<CaseFolder> caseFolder;
    fs::path dir;
};

TEST_F(BaseFilesTest, ReadsOnlyARegularFileOfASensibleSizeAndNeverWaits) {
    Write(dir / "plain", "level = 3\n");
    Write(dir / "large", std::string(101, 'x'));
    fs::create_directory(dir / "folder");
    // Nobody ever opens this pipe for writing, so a plain blocking open for reading would hang
    // here.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_symlink(dir / "plain", dir / "link");
    fs::create_symlink(dir / "not-mounted" / "scores", dir / "dangling");
    struct Case {
        fs::path path;
        std::optional<std::string> text; // when read
        const char* says;                // when refused
    };
    // A row with neither a text nor a message is a file that is simply missing: that gives
    // nullopt, while a link to nothing is an error.
    const Case cases[] = {
        {dir / "missing", std::nullopt, nullptr},
        {dir / "plain", "level = 3\n", nullptr},
        {dir / "link", "level = 3\n", nullptr},
        {dir / "folder", std::nullopt, "a folder"},
        {dir / "pipe", std::nullopt, "a pipe (FIFO)"},
        {"/dev/zero", std::nullopt, "a device"},
        {dir / "large", std::nullopt, "larger than 100 bytes"},
        {dir / "dangling", std::nullopt, "not there"},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(base::ReadWholeFile(c.path, 100), c.text) << c.path;
            // Reached only when nothing was thrown. A refused kind that came back as nullopt would
            // pass the line above and fail here.
            EXPECT_EQ(c.says, nullptr) << c.path << " was read";
        } catch (const base::FileError& error) {
            // ASSERT, since the next check hands says to find, which must not get a null pointer.
            ASSERT_NE(c.says, nullptr) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.path.string()), std::string::npos)
                << error.what();
        }
    }
}

TEST_F(BaseFilesTest, ALinkIsWrittenThroughAndTheFileKeepsItsMode) {
    fs::create_directory(dir / "dotfiles");
    Write(dir / "dotfiles" / "zirks.conf", "old\n");
    fs::permissions(dir / "dotfiles" / "zirks.conf",
                    fs::perms::owner_read | fs::perms::owner_write);
    // The target is relative, so it is resolved from the link's folder and not from the working
    // directory.
    fs::create_symlink("dotfiles/zirks.conf", dir / "zirks.conf");
    base::ReplaceWholeFile(dir / "zirks.conf", "new\n");
    // Renaming a temporary onto the link's own path would have turned the link into a plain file.
    EXPECT_TRUE(fs::is_symlink(dir / "zirks.conf"));
    EXPECT_EQ(Read(dir / "dotfiles" / "zirks.conf"), "new\n");
    EXPECT_EQ(Mode(dir / "dotfiles" / "zirks.conf"), 0600u);
    // A new file gets what it is given, and nothing is left beside either.
    base::ReplaceWholeFile(dir / "more" / "scores", "1\n", 0640);
    EXPECT_EQ(Mode(dir / "more" / "scores"), 0640u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"dotfiles", "more", "zirks.conf"}));
    EXPECT_EQ(fs::directory_iterator(dir / "dotfiles")->path().filename(), "zirks.conf");
    // A link to nothing is not made into a file.
    fs::create_symlink(dir / "not-mounted" / "scores", dir / "dangling");
    EXPECT_THROW(base::ReplaceWholeFile(dir / "dangling", "1\n"), base::FileError);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_FALSE(fs::exists(dir / "not-mounted"));
}

// The names that go have a dot, the file's name, a dot and exactly six characters; eight
// (toolong1) or five (short) stay, as does another file's temporary.
TEST_F(BaseFilesTest, OnlyTheTemporariesOfTheFileAreCleared) {
    for (const char* name : {".scores.a1B2c3", ".scores.XyZ789", "scores", ".scores.toolong1",
                             ".zirks.conf.a1B2c3", ".scores.short"})
        Write(dir / name, "x");
    base::ClearStaleTemporaries(dir / "scores");
    EXPECT_EQ(Names(), (std::vector<std::string>{".scores.short", ".scores.toolong1",
                                                 ".zirks.conf.a1B2c3", "scores"}));
}

TEST_F(BaseFilesTest, AFailedRenameLeavesTheOldFileAndNoTemporary) {
    // In a shared folder with the sticky bit (as /tmp is) a user may make files but not
    // replace another user's: the rename fails for real.
    if (!IsRoot())
        GTEST_SKIP() << "needs root, to own a file that nobody then cannot replace";
    fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
    Write(dir / "scores", "root's\n");
    // Expectations that fail in the child would not reach this process, so the outcome travels as
    // an exit status: 0 for the expected refusal, 1 for no error, 2 for another message, and -1
    // when the child could not become nobody or died.
    const int status = AsNobody([&] {
        try {
            base::ReplaceWholeFile(dir / "scores", "nobody's\n");
            return 1;
        } catch (const base::FileError& error) {
            return std::string(error.what()).find("not permitted") != std::string::npos ? 0 : 2;
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Read(dir / "scores"), "root's\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"scores"}));
}

TEST_F(BaseFilesTest, ALinkIsFollowedOnlyIntoAFileItsOwnerOwns) {
    if (!IsRoot())
        GTEST_SKIP() << "needs root, to run with more rights than the link's owner";
    Write(dir / "secret", "root's only\n");
    fs::permissions(dir / "secret", fs::perms::owner_read | fs::perms::owner_write);
    Write(dir / "theirs", "nobody's\n");
    ASSERT_EQ(::chown((dir / "theirs").c_str(), Nobody, Nobody), 0);
    for (const char* link : {"to-secret", "to-theirs"}) {
        fs::create_symlink(dir / (std::string(link) == "to-secret" ? "secret" : "theirs"),
                           dir / link);
        // lchown changes the link itself; chown would follow it and give root's secret away.
        ASSERT_EQ(::lchown((dir / link).c_str(), Nobody, Nobody), 0);
    }
    EXPECT_THROW(base::ReadWholeFile(dir / "to-secret", 100), base::FileError);
    EXPECT_THROW(base::ReplaceWholeFile(dir / "to-secret", "x"), base::FileError);
    EXPECT_EQ(Read(dir / "secret"), "root's only\n");
    EXPECT_EQ(base::ReadWholeFile(dir / "to-theirs", 100), "nobody's\n");
    // Written through, the file stays its owner's.
    base::ReplaceWholeFile(dir / "to-theirs", "still nobody's\n");
    struct stat status {};
    ASSERT_EQ(::stat((dir / "theirs").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, Nobody);
}

TEST_F(BaseFilesTest, RootMakingAPlayersFilesLeavesThemThePlayers) {
    if (!IsRoot())
        GTEST_SKIP() << "needs root, to write into another user's folder";
    ASSERT_EQ(::chown(dir.c_str(), Nobody, Nobody), 0);
    // The zirks folder is not there yet, so the call makes both it and the file, and both must
    // take the owner of the folder around them.
    base::ReplaceWholeFile(dir / "zirks" / "scores", "1\n");
    for (const fs::path& made : {dir / "zirks", dir / "zirks" / "scores"}) {
        struct stat status {};
        ASSERT_EQ(::stat(made.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, Nobody) << made;
    }
}

} // namespace
} // namespace zirks::testing
