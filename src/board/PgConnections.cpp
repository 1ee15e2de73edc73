#include "board/PgConnections.h"

#include "board/PgStorage.h"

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

} // namespace

PgConnections::PgConnections(const std::string& url)
    : conninfo_(WithDefaults(url)), shown_(WithoutPassword(url)) {
    Give(Take());
}

std::unique_ptr<pqxx::connection> PgConnections::Take() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
    }
    try {
        auto connection = std::make_unique<pqxx::connection>(conninfo_);
        // A game is acknowledged once its commit is on the disk, whatever the server's
        // default for its sessions says.
        connection->set_variable("synchronous_commit", "on");
        return connection;
    } catch (const pqxx::broken_connection& e) {
        throw StorageUnavailable("cannot connect to " + shown_ + ": " + OneLine(e.what()));
    } catch (const std::exception& e) {
        throw StorageError("cannot connect to " + shown_ + ": " + OneLine(e.what()));
    }
}

void PgConnections::Give(std::unique_ptr<pqxx::connection> connection) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
}

void PgConnections::DropIdle() {
    std::lock_guard lock(mutex_);
    idle_.clear();
}

void PgConnections::Run(const std::function<void(pqxx::work&)>& work) {
    // A dropped connection usually means every idle one was dropped too (the server
    // restarted): each attempt after the first opens a fresh one.
    constexpr int Attempts = 3;
    for (int attempt = 1;; ++attempt) {
        auto connection = Take();
        try {
            pqxx::work transaction(*connection);
            work(transaction);
            transaction.commit();
            Give(std::move(connection));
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
            Give(std::move(connection));
            if (attempt == Attempts) {
                throw StorageUnavailable(shown_ + " is busy: " + OneLine(e.what()));
            }
        } catch (const pqxx::sql_error& e) {
            if (Transient(e.sqlstate())) {
                DropIdle();
                throw StorageUnavailable(shown_ + " cannot take this now: " + OneLine(e.what()));
            }
            Give(std::move(connection));
            throw StorageError(shown_ + ": " + OneLine(e.what()));
        } catch (const pqxx::failure& e) {
            throw StorageError(shown_ + ": " + OneLine(e.what()));
        }
    }
}

} // namespace zirks::board
