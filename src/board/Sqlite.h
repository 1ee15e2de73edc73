#pragma once
// A thin hold on SQLite's C interface: a connection, a prepared statement with bound
// parameters, and errors as StorageError (StorageUnavailable for a full disk or a busy
// database). Nothing but the SQLite store uses it.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zirks::board::sqlite {

class Connection {
public:
    explicit Connection(const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs statements that take no parameters (the schema, BEGIN, COMMIT).
    void Execute(const char* sql);
    sqlite3* Handle() const { return db_; }
    [[noreturn]] void Fail(int code, const std::string& what) const;

    // A statement of this SQL prepared before and not in use, or null; Keep takes one back
    // (reset, its parameters cleared) for the next. Preparing costs the one writer more
    // than running most of its statements.
    sqlite3_stmt* Take(const std::string& sql);
    void Keep(const std::string& sql, sqlite3_stmt* statement);

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> prepared_;
};

class Statement {
public:
    Statement(Connection& connection, const char* sql);
    ~Statement();
    Statement(Statement&& other) noexcept
        : connection_(other.connection_), sql_(std::move(other.sql_)),
          statement_(std::exchange(other.statement_, nullptr)) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, as in the SQL text (?1, ?2 …).
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& BindBlob(int index, std::string_view bytes);
    Statement& BindNull(int index);
    Statement& BindMaybe(int index, const std::optional<std::int64_t>& value);
    Statement& BindMaybe(int index, const std::optional<std::string>& text);

    // Steps once: true while there is a row to read.
    bool Step();
    // Steps to the end (a write), ready to run again with new parameters.
    void Run();

    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

private:
    Connection& connection_;
    // Its own copy: the text it was made from may be a temporary.
    std::string sql_;
    sqlite3_stmt* statement_ = nullptr;
};

// A transaction: IMMEDIATE for one that writes, so it holds the write lock from the start
// and never fails half-way for want of it. Rolled back unless committed.
class Transaction {
public:
    Transaction(Connection& connection, bool writes);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Connection& connection_;
    bool open_ = true;
};

} // namespace zirks::board::sqlite
