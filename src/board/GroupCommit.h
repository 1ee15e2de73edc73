#pragma once
// Writes to an SQLite file, many in one transaction: each caller's work runs inside a
// savepoint of the transaction that is open, and every caller is answered once that
// transaction is committed (synced to the disk). One sync then serves all who came while
// the last one was written, instead of one sync each, one after another.

#include "board/Sqlite.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace zirks::board::sqlite {

class GroupCommit {
public:
    explicit GroupCommit(const std::string& path);
    // Finishes what was asked, then stops.
    ~GroupCommit();
    GroupCommit(const GroupCommit&) = delete;
    GroupCommit& operator=(const GroupCommit&) = delete;

    // Runs `work` on the writing connection and returns what it gave once that is on the
    // disk; throws what `work` threw (nothing of it is kept) or what the commit did (then
    // nothing of the whole transaction is kept).
    template <typename Work>
    auto Write(Work work) -> std::invoke_result_t<Work, Connection&> {
        using Result = std::invoke_result_t<Work, Connection&>;
        std::optional<Result> result;
        Run([&](Connection& connection) { result.emplace(work(connection)); });
        return std::move(*result);
    }

private:
    struct Task {
        std::function<void(Connection&)> work;
        std::promise<void> Done;
        std::exception_ptr Failed;
    };

    void Run(std::function<void(Connection&)> work);
    void Serve();

    Connection connection_;
    std::mutex mutex_;
    std::condition_variable asked_;
    std::vector<Task*> waiting_;
    bool stopping_ = false;
    std::thread writer_;
};

} // namespace zirks::board::sqlite
