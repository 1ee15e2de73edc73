#pragma once
// Connections to the board's PostgreSQL database, shared by the threads of one process: a
// call takes an idle connection (or opens one), runs its transaction and gives it back.
// A connection the server dropped (a restart, a failover) is replaced and the transaction
// run again, which is safe because it never committed; a commit whose answer was lost is
// reported as unavailable, never run twice, and the client's retry finds what it stored.

#include "board/PgPool.h"

#include <pqxx/pqxx>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zirks::board {

class PgConnections {
public:
    // Opens one connection at once, so that a wrong URL is told at start-up.
    explicit PgConnections(const std::string& url);
    PgConnections(const std::string& url, const PgPoolLimits& limits);

    // Runs `work` in a transaction and commits it; throws StorageUnavailable when the
    // database cannot be reached or is out of room, StorageError for anything else.
    // `work` may run more than once and must depend only on what the transaction reads.
    template <class Result>
    Result Transact(const std::function<Result(pqxx::work&)>& work) {
        Result result{};
        Run([&](pqxx::work& transaction) { result = work(transaction); });
        return result;
    }
    void Run(const std::function<void(pqxx::work&)>& work);

    // The URL without its password, to name the database in messages.
    const std::string& Shown() const { return shown_; }

private:
    // A connection out of the pool, given back or dropped when it goes.
    class Lease;

    std::unique_ptr<pqxx::connection> Take();
    void Give(std::unique_ptr<pqxx::connection> connection);
    // A connection taken and not given back: closed, and its place in the pool free.
    void Dropped();
    void DropIdle();

    std::string conninfo_;
    std::string shown_;
    PgPoolLimits limits_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
    // Connections open, idle or in use.
    int open_ = 0;
};

} // namespace zirks::board
