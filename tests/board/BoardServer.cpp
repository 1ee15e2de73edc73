/*
 * Runs the board's program as a child process and speaks HTTP to it as a client would. The
 * constructor prepares a folder, starts the child and waits for the line with its address; only
 * then is there a client for the requests. Post and Get turn every outcome into an Answer, and
 * Join, TokenFor, Send and Verdict build on them: a player's secret buys a token, and the token
 * goes with a game's bytes. The destructor stops the child before it removes the folder.
 */
#include "BoardServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zirks::board::testing {

std::filesystem::path NewFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zirks-board-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, so the pattern itself is the path to return.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder for the test");
    return pattern;
}

namespace {

// The first line from `fd`, or what came of it before the end, an error or the deadline.
std::string FirstLine(int fd, std::chrono::seconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    std::string line;
    for (;;) {
        // Worked out afresh on each turn, so neither a slow trickle of bytes nor an interrupted
        // poll extends the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return line;
        pollfd ready{fd, POLLIN, 0};
        const int got = poll(&ready, 1, static_cast<int>(left));
        if (got < 0 && errno == EINTR)
            continue;
        char c = 0;
        // End of file, an error and a timeout all give back the part read so far; the caller has
        // to judge whether it is enough.
        if (got <= 0 || read(fd, &c, 1) != 1 || c == '\n')
            return line;
        line.push_back(c);
    }
}

} // namespace

BoardServer::BoardServer(const std::vector<std::string>& options) : folder_(NewFolder()) {
    const char* shared = std::getenv("ZIRKS_BOARD_TEST_DB");
    // A variable set to nothing counts as unset. A shared database lies outside the folder, so it
    // outlives this board and its players stay in it.
    db_ = shared && *shared ? shared : (folder_ / "board.sqlite").string();
    // The temporary stream closes at the end of the statement, so the 0 is on disk before the
    // board starts.
    std::ofstream(folder_ / "offset") << 0;
    std::vector<std::string> args = {ZIRKS_BOARD,
                                     "serve",
                                     "--create",
                                     "--listen",
                                     "127.0.0.1:0",
                                     "--db",
                                     db_,
                                     "--clock-offset-file",
                                     (folder_ / "offset").string()};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of args, which must not change from here until execv.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Its stderr goes to a log of its own: a board left holding the test's stderr would keep
    // ctest waiting on the pipe for ever.
    const std::string log = (folder_ / "board.log").string();
    int out[2];
    // Close-on-exec keeps the pipe's own ends out of the board; the copies that dup2 makes on 1
    // and 2 lack the flag and stay open.
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    // Taken before the fork, for the child to compare with its parent: another parent means that
    // the test has already died.
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("cannot start zirks-board");
    if (pid_ == 0) {
        // The board goes with the test, even when the test dies (an abort, a sanitizer's
        // report); had the test died before the wish was made, the board goes now.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != test)
            _exit(127);
        const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err < 0 || dup2(err, 2) < 0 || dup2(out[1], 1) < 0)
            _exit(127);
        execv(ZIRKS_BOARD, argv.data());
        // _exit, not exit: the child must not run the test's exit handlers or flush its copied
        // buffers.
        _exit(127);
    }
    // With the test's copy of the write end closed, a board that dies early ends the pipe, and
    // FirstLine returns at once instead of after 30 s.
    close(out[1]);
    // Its first line names the address: "zirks-board: serving http://127.0.0.1:PORT/ (…)".
    constexpr int StartSeconds = 30;
    const std::string line = FirstLine(out[0], std::chrono::seconds(StartSeconds));
    close(out[0]);
    const auto at = line.find("http://");
    if (at == std::string::npos) {
        // Not left running for ever by a test that goes on without it.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        std::ifstream said(log);
        throw std::runtime_error("zirks-board did not say its address within " +
                                 std::to_string(StartSeconds) + " s: " + line + "\n" +
                                 std::string(std::istreambuf_iterator<char>(said), {}));
    }
    url_ = line.substr(at, line.find('/', at + 7) - at);
    client_ = std::make_unique<httplib::Client>(url_);
    client_->set_read_timeout(30);
}

BoardServer::~BoardServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Waits for as long as the board takes to end; a death by signal fails the test just as a
        // nonzero status does.
        waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "zirks-board did not stop cleanly";
    }
    std::error_code ignored;
    // The overload with an error code reports a failed removal there, where the other would throw
    // out of a destructor.
    std::filesystem::remove_all(folder_, ignored);
}

std::string BoardServer::Log() const {
    std::ifstream said(folder_ / "board.log");
    return std::string(std::istreambuf_iterator<char>(said), {});
}

void BoardServer::Pass(std::int64_t ms) {
    // The file holds the sum of all moves, not the last one: Pass(1000) twice writes 2000.
    offset_ += ms;
    const auto file = folder_ / "offset";
    const auto next = folder_ / "offset.next";
    std::ofstream(next) << offset_;
    // The rename swaps the whole file in one step, so the board reads the old offset or the new
    // one, never an empty or half-written file.
    std::filesystem::rename(next, file);
}

namespace {

Answer From(const httplib::Result& result) {
    // Status 0 means that no HTTP answer came; the reason is then in Body, which is not JSON.
    if (!result)
        return {0, "no answer: " + httplib::to_string(result.error()), {}, {}, {}};
    return {result->status, result->body, result->get_header_value("Retry-After"),
            result->get_header_value("ETag"), result->get_header_value("Cache-Control")};
}

} // namespace

Answer BoardServer::Post(const std::string& path, const std::string& body,
                         const httplib::Headers& headers, const std::string& type) {
    return From(client_->Post(path.c_str(), headers, body, type.c_str()));
}

Answer BoardServer::Get(const std::string& path, const httplib::Headers& headers) {
    return From(client_->Get(path.c_str(), headers));
}

std::string BoardServer::Join(const std::string& name) {
    static std::mt19937 random(std::random_device{}());
    // A random suffix, since a shared database may still hold the same name from an earlier run.
    const std::string unique = name + "_" + std::to_string(random() % 100000);
    const Answer joined = Post("/v1/players", nlohmann::json{{"name", unique}}.dump());
    if (joined.Status != 201)
        throw std::runtime_error("cannot join: " + joined.Body);
    return joined.Json()["secret"];
}

BoardServer::Token BoardServer::TokenFor(const std::string& secret, const std::string& board,
                                         const std::string& body) {
    const Answer given =
        Post("/v1/boards/" + board + "/tokens", body, {{"Authorization", "Bearer " + secret}});
    // Anything but 201 throws with the board's own words, so a test of refusals has to call Post
    // itself.
    if (given.Status != 201)
        throw std::runtime_error("no token: " + given.Body);
    const auto token = given.Json();
    return {token["token"], token["clock"], token["level"]};
}

Answer BoardServer::Send(const std::string& token, const std::string& bytes) {
    return Post("/v1/games", bytes, {{"X-Zirks-Token", token}}, "application/octet-stream");
}

nlohmann::json BoardServer::Verdict(std::int64_t game) {
    // The deadline is looked at between requests only, so one slow answer can carry the wait past
    // 60 s.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        const Answer info = Get("/v1/games/" + std::to_string(game));
        const auto verdict = info.Json();
        // A refusal goes back to the caller as it is, without waiting, since only a 200 can still
        // be queued.
        if (info.Status != 200)
            return verdict;
        if (verdict["verdict"] != "queued")
            return verdict;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("no verdict on game " + std::to_string(game) + " within 60 s");
}

} // namespace zirks::board::testing
