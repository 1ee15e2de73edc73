#pragma once
// Connections to the board's PostgreSQL database, shared by the threads of one process: a
// call takes an idle connection (or opens one), runs its transaction and gives it back.
// A connection the server dropped (a restart, a failover) is replaced and the transaction
// run again, which is safe because it never committed; a commit whose answer was lost is
// reported as unavailable, never run twice, and the client's retry finds what it stored.

#include <pqxx/pqxx>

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
    std::unique_ptr<pqxx::connection> Take();
    void Give(std::unique_ptr<pqxx::connection> connection);
    void DropIdle();

    std::string conninfo_;
    std::string shown_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
};

} // namespace zirks::board
