/*
 * Runs SQLite through two owners: a Connection holds the database handle and a cache of prepared
 * statements, and a Statement borrows one from the cache for its lifetime and returns it when
 * destroyed. So a Connection must outlive its Statements. Failures while preparing, stepping or
 * executing go through Fail, which picks the exception by the error code. A Transaction begins in
 * its constructor and rolls back in its destructor unless Commit went through.
 */
#include "board/Sqlite.h"

#include "board/Storage.h"

namespace zirks::board::sqlite {

namespace {

// How long a writer waits for another (thread or process) before the board says 503.
constexpr int BusyTimeoutMs = 10000;

// The most statements a connection keeps prepared: the store's statements are a fixed few
// dozen, and SQL made afresh each time is not kept past these.
constexpr std::size_t MostPrepared = 128;

} // namespace

Connection::Connection(const std::string& path) {
    const int code =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite may hand back a handle even when opening fails; it holds the message and still has to
    // be closed. The message is copied first, and closing is done here because the throw skips the
    // destructor.
    if (code != SQLITE_OK) {
        const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        sqlite3_close(db_);
        db_ = nullptr;
        throw StorageError("cannot open the database " + path + ": " + why);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, BusyTimeoutMs);
}

Connection::~Connection() {
    // Finalized before closing, as sqlite3_close refuses while statements remain. A null entry is
    // harmless to finalize.
    for (auto& [sql, statement] : prepared_)
        sqlite3_finalize(statement);
    sqlite3_close(db_);
}

sqlite3_stmt* Connection::Take(const std::string& sql) {
    const auto kept = prepared_.find(sql);
    // A null entry means the statement is lent out. A second user of the same SQL then prepares
    // its own, so two never share a cursor.
    if (kept == prepared_.end() || !kept->second)
        return nullptr;
    return std::exchange(kept->second, nullptr);
}

void Connection::Keep(const std::string& sql, sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    auto kept = prepared_.find(sql);
    if (kept == prepared_.end() && prepared_.size() < MostPrepared)
        kept = prepared_.emplace(sql, nullptr).first;
    // The slot is taken when two Statements of one SQL were alive together, and missing when the
    // cache is full; the extra statement is then finalized.
    if (kept != prepared_.end() && !kept->second)
        kept->second = statement;
    else
        sqlite3_finalize(statement);
}

void Connection::Fail(int code, const std::string& what) const {
    const std::string message = what + ": " + sqlite3_errmsg(db_);
    // The low byte is the primary code: the extended 517, SQLITE_BUSY_SNAPSHOT, gives 5,
    // SQLITE_BUSY.
    switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
        throw StorageUnavailable(message);
    default:
        throw StorageError(message);
    }
}

void Connection::Execute(const char* sql) {
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        Fail(code, "the database refused a statement");
}

Statement::Statement(Connection& connection, const char* sql)
    : connection_(connection), sql_(sql), statement_(connection.Take(sql_)) {
    if (statement_)
        return;
    const int code = sqlite3_prepare_v3(connection.Handle(), sql, -1, SQLITE_PREPARE_PERSISTENT,
                                        &statement_, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        connection.Fail(code, "the database refused a statement");
    }
}

Statement::~Statement() {
    if (statement_)
        connection_.Keep(sql_, statement_);
}

Statement& Statement::Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT has SQLite copy the text, so callers may bind temporaries.
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
    sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindNull(int index) {
    sqlite3_bind_null(statement_, index);
    return *this;
}

Statement& Statement::BindMaybe(int index, const std::optional<std::int64_t>& value) {
    return value ? Bind(index, *value) : BindNull(index);
}

Statement& Statement::BindMaybe(int index, const std::optional<std::string>& text) {
    return text ? Bind(index, std::string_view(*text)) : BindNull(index);
}

bool Statement::Step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    connection_.Fail(code, "the database failed");
}

void Statement::Run() {
    while (Step()) {
    }
    // Without the reset, new parameters could not be bound for the next run.
    sqlite3_reset(statement_);
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string Statement::Text(int column) const {
    // Read as a blob with its length, so NUL bytes survive; NULL and a zero-length blob both come
    // back as an empty string.
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                : std::string();
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Transaction::Transaction(Connection& connection, bool writes) : connection_(connection) {
    connection.Execute(writes ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (open_)
        sqlite3_exec(connection_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    connection_.Execute("COMMIT");
    // Reached after COMMIT succeeded; if it throws, open_ stays true and the destructor rolls
    // back.
    open_ = false;
}

} // namespace zirks::board::sqlite
