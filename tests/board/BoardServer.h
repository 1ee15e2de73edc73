#pragma once
// A real zirks-board serving on 127.0.0.1 for a test: started on a free port, its clock
// moved by the test (the board reads its offset from a file), stopped at the end. Its
// database is ZIRKS_BOARD_TEST_DB when that is set (a PostgreSQL URL, say), else a new
// SQLite file.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace zirks::board::testing {

struct Answer {
    int Status = 0;
    std::string Body;
    std::string RetryAfter;
    std::string ETag;
    std::string CacheControl;
    nlohmann::json Json() const { return nlohmann::json::parse(Body, nullptr, false); }
};

class BoardServer {
public:
    explicit BoardServer(const std::vector<std::string>& options = {});
    ~BoardServer();
    BoardServer(const BoardServer&) = delete;
    BoardServer& operator=(const BoardServer&) = delete;

    const std::string& Url() const { return url_; }
    pid_t Pid() const { return pid_; }
    const std::string& Database() const { return db_; }
    // Moves the board's clock on.
    void Pass(std::int64_t ms);
    // What the board has written to its stderr so far.
    std::string Log() const;

    Answer Post(const std::string& path, const std::string& body,
                const httplib::Headers& headers = {}, const std::string& type = "application/json");
    Answer Get(const std::string& path, const httplib::Headers& headers = {});

    // A new player with a name no other test run has taken: its secret.
    std::string Join(const std::string& name);
    struct Token {
        std::string Text;
        std::string Clock;
        int Level = 0;
    };
    Token TokenFor(const std::string& secret, const std::string& board = "all",
                   const std::string& body = "");
    Answer Send(const std::string& token, const std::string& bytes);
    // The game's verdict, once it has one.
    nlohmann::json Verdict(std::int64_t game);

private:
    std::filesystem::path folder_;
    std::string db_;
    std::string url_;
    std::int64_t offset_ = 0;
    pid_t pid_ = -1;
    std::unique_ptr<httplib::Client> client_;
};

// A fresh folder for a test's files, removed with it.
std::filesystem::path NewFolder();

} // namespace zirks::board::testing
