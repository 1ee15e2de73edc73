/*
 * Serves many callers' database writes from one thread. Run queues a pointer to a task on the
 * caller's stack and blocks on its future, which keeps the task alive; Serve takes a batch, runs
 * it in one transaction and answers only after the commit. The mutex guards just the queue and the
 * stop flag, so callers can queue while a batch is written. Work must not call Write on the same
 * object, as the writer thread would wait for itself.
 */
#include "board/GroupCommit.h"

namespace zirks::board::sqlite {

namespace {

// The most callers one transaction serves, so that none waits for a long one.
constexpr std::size_t MostAtOnce = 256;

} // namespace

GroupCommit::GroupCommit(const std::string& path) : connection_(path) {
    connection_.Execute("PRAGMA synchronous = FULL");
    connection_.Execute("PRAGMA foreign_keys = ON");
    writer_ = std::thread([this] { Serve(); });
}

GroupCommit::~GroupCommit() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    asked_.notify_all();
    writer_.join();
}

void GroupCommit::Run(std::function<void(Connection&)> work) {
    Task task{std::move(work), {}, {}};
    std::future<void> done = task.Done.get_future();
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(&task);
    }
    asked_.notify_one();
    done.get();
}

void GroupCommit::Serve() {
    for (;;) {
        std::vector<Task*> tasks;
        {
            std::unique_lock lock(mutex_);
            asked_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            // Stopping ends the loop only once the queue is empty, so tasks already queued still
            // run.
            if (waiting_.empty())
                return;
            const std::size_t count = std::min(waiting_.size(), MostAtOnce);
            tasks.assign(waiting_.begin(), waiting_.begin() + static_cast<long>(count));
            waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<long>(count));
        }
        std::exception_ptr commitFailed;
        try {
            Transaction transaction(connection_, true);
            for (Task* task : tasks) {
                connection_.Execute("SAVEPOINT one");
                try {
                    task->work(connection_);
                    connection_.Execute("RELEASE one");
                } catch (...) {
                    task->Failed = std::current_exception();
                    // ROLLBACK TO undoes the work but keeps the savepoint, so it must be released
                    // too.
                    connection_.Execute("ROLLBACK TO one");
                    connection_.Execute("RELEASE one");
                }
            }
            transaction.Commit();
        } catch (...) {
            commitFailed = std::current_exception();
        }
        for (Task* task : tasks) {
            // A failed commit undoes the whole batch, so its error also goes to tasks whose own
            // work succeeded.
            if (commitFailed || task->Failed)
                task->Done.set_exception(commitFailed ? commitFailed : task->Failed);
            else
                task->Done.set_value();
        }
    }
}

} // namespace zirks::board::sqlite
