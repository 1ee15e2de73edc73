// The pool of PostgreSQL connections on a server of the test's own (pg_pool_test.sh starts
// it and names it in ZIRKS_BOARD_TEST_DB): however many threads ask, no more sessions
// than the bound are opened, and a call that finds every one busy past its wait is told
// the store is unavailable (the board's 503).

#include "board/PgConnections.h"
#include "board/Storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace zirks::board {
namespace {

using namespace std::chrono_literals;

const char* Url() {
    return std::getenv("ZIRKS_BOARD_TEST_DB");
}

// The board's sessions the server has open now.
int Sessions(pqxx::work& transaction) {
    return transaction
        .exec1("SELECT count(*) FROM pg_stat_activity WHERE application_name = "
               "'zirks-board'")[0]
        .as<int>();
}

TEST(PgPool, ACallWaitsForABusyPoolOnlyUntilItsDeadline) {
    if (Url() == nullptr)
        GTEST_SKIP() << "no PostgreSQL (pg_pool_test.sh starts one)";
    PgConnections pool(Url(), {2, 300ms});
    std::mutex mutex;
    std::condition_variable changed;
    int holding = 0;
    bool release = false;
    std::vector<std::thread> holders;
    for (int i = 0; i < 2; ++i)
        holders.emplace_back([&] {
            pool.Run([&](pqxx::work&) {
                std::unique_lock lock(mutex);
                ++holding;
                changed.notify_all();
                changed.wait(lock, [&] { return release; });
            });
        });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return holding == 2; }));
    }
    EXPECT_THROW(pool.Run([](pqxx::work&) {}), StorageUnavailable);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    for (std::thread& holder : holders)
        holder.join();
    // Given back, the connections serve again.
    int sessions = 0;
    pool.Run([&](pqxx::work& transaction) { sessions = Sessions(transaction); });
    EXPECT_EQ(sessions, 2);
}

TEST(PgPool, ManyThreadsShareTheBoundedConnections) {
    if (Url() == nullptr)
        GTEST_SKIP() << "no PostgreSQL (pg_pool_test.sh starts one)";
    PgConnections pool(Url(), {4, 60s});
    std::mutex mutex;
    int most = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 40; ++i)
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round)
                pool.Run([&](pqxx::work& transaction) {
                    transaction.exec("SELECT pg_sleep(0.01)");
                    const int open = Sessions(transaction);
                    std::lock_guard lock(mutex);
                    most = std::max(most, open);
                });
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_GE(most, 1);
    EXPECT_LE(most, 4);
}

} // namespace
} // namespace zirks::board
