#include "board/PgConnections.h"

#include "board/PgStorage.h"

#include <algorithm>
#include <utility>

namespace zirks::board {

namespace {

// A database that does not answer is told within seconds, not after the system's TCP
// timeout; the name shows the board in the server's list of sessions.
std::string WithDefaults(const std::string& url) {
    std::string conninfo = url;
    char joint = url.find('?') == std::string::npos ? '?' : '&';
    if (url.find("connect_timeout=") == std::string::npos) {
        conninfo += joint;
        conninfo += "connect_timeout=5";
        joint = '&';
    }
    if (url.find("application_name=") == std::string::npos) {
        conninfo += joint;
        conninfo += "application_name=zirks-board";
    }
    return conninfo;
}

// PostgreSQL's classes of errors (the first two characters of SQLSTATE) that say the
// server cannot take the work now: 08 the connection, 53 out of disk, memory or
// connections, 57 an operator or a shutdown ended the session, 58 an I/O error.
bool Transient(const std::string& state) {
    const std::string cls = state.substr(0, 2);
    return cls == "08" || cls == "53" || cls == "57" || cls == "58";
}

// libpq's messages come in lines, with a tab before a hint and a newline at the end: one
// line of text for the board's log.
std::string OneLine(const char* message) {
    std::string line;
    for (const char* c = message; *c; ++c) {
        const bool space = *c == '\n' || *c == '\t' || *c == ' ';
        if (!space)
            line += *c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

std::mutex limitsMutex;
PgPoolLimits processLimits;

} // namespace

void SetPgPoolLimits(const PgPoolLimits& limits) {
    std::lock_guard lock(limitsMutex);
    processLimits = limits;
}

PgPoolLimits CurrentPgPoolLimits() {
    std::lock_guard lock(limitsMutex);
    return processLimits;
}

PgConnections::PgConnections(const std::string& url) : PgConnections(url, CurrentPgPoolLimits()) {}

PgConnections::PgConnections(const std::string& url, const PgPoolLimits& limits)
    : conninfo_(WithDefaults(url)), shown_(WithoutPassword(url)), limits_(limits) {
    limits_.Most = std::max(1, limits_.Most);
    Give(Take());
}

class PgConnections::Lease {
public:
    explicit Lease(PgConnections& pool) : pool_(pool), connection_(pool.Take()) {}
    ~Lease() {
        if (connection_)
            pool_.Dropped();
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    pqxx::connection& operator*() { return *connection_; }
    void GiveBack() { pool_.Give(std::move(connection_)); }

private:
    PgConnections& pool_;
    std::unique_ptr<pqxx::connection> connection_;
};

std::unique_ptr<pqxx::connection> PgConnections::Take() {
    {
        std::unique_lock lock(mutex_);
        // An idle connection, or room to open one, within the wait; else the request
        // is answered that the board is busy rather than queued without end.
        if (!freed_.wait_for(lock, limits_.Wait,
                             [&] { return !idle_.empty() || open_ < limits_.Most; }))
            throw StorageUnavailable("all " + std::to_string(limits_.Most) + " connections to " +
                                     shown_ + " stayed busy for " +
                                     std::to_string(limits_.Wait.count()) + " ms");
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
        ++open_;
    }
    try {
        auto connection = std::make_unique<pqxx::connection>(conninfo_);
        // A game is acknowledged once its commit is on the disk, whatever the server's
        // default for its sessions says.
        connection->set_variable("synchronous_commit", "on");
        return connection;
    } catch (const pqxx::broken_connection& e) {
        Dropped();
        throw StorageUnavailable("cannot connect to " + shown_ + ": " + OneLine(e.what()));
    } catch (const std::exception& e) {
        Dropped();
        throw StorageError("cannot connect to " + shown_ + ": " + OneLine(e.what()));
    }
}

void PgConnections::Give(std::unique_ptr<pqxx::connection> connection) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(connection));
    }
    freed_.notify_one();
}

void PgConnections::Dropped() {
    {
        std::lock_guard lock(mutex_);
        --open_;
    }
    freed_.notify_one();
}

void PgConnections::DropIdle() {
    {
        std::lock_guard lock(mutex_);
        open_ -= static_cast<int>(idle_.size());
        idle_.clear();
    }
    freed_.notify_all();
}

void PgConnections::Run(const std::function<void(pqxx::work&)>& work) {
    // A dropped connection usually means every idle one was dropped too (the server
    // restarted): each attempt after the first opens a fresh one.
    constexpr int Attempts = 3;
    for (int attempt = 1;; ++attempt) {
        Lease connection(*this);
        try {
            {
                // Done with before the connection goes back, for another thread to take.
                pqxx::work transaction(*connection);
                work(transaction);
                transaction.commit();
            }
            connection.GiveBack();
            return;
        } catch (const pqxx::in_doubt_error& e) {
            throw StorageUnavailable(shown_ +
                                     " lost the connection while committing: " + OneLine(e.what()));
        } catch (const pqxx::broken_connection& e) {
            DropIdle();
            if (attempt == Attempts) {
                throw StorageUnavailable("lost the connection to " + shown_ + ": " +
                                         OneLine(e.what()));
            }
        } catch (const pqxx::transaction_rollback& e) {
            // A deadlock or a serialization failure: the server rolled back, run it again.
            connection.GiveBack();
            if (attempt == Attempts) {
                throw StorageUnavailable(shown_ + " is busy: " + OneLine(e.what()));
            }
        } catch (const pqxx::sql_error& e) {
            if (Transient(e.sqlstate())) {
                DropIdle();
                throw StorageUnavailable(shown_ + " cannot take this now: " + OneLine(e.what()));
            }
            connection.GiveBack();
            throw StorageError(shown_ + ": " + OneLine(e.what()));
        } catch (const pqxx::failure& e) {
            throw StorageError(shown_ + ": " + OneLine(e.what()));
        }
    }
}

} // namespace zirks::board
