// A model's lock: threads that take it in turn each see the others' work whole, a thread that
// finds it held waits until it is given back (and then sees what the holder did), and try_lock
// fails while it is held.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "model/model_lock.h"

namespace {

using hostsim::ModelLock;

TEST(ModelLock, ThreadsTakingItInTurnLoseNoneOfEachOthersUpdates) {
    ModelLock lock;
    // Two plain words updated as a read, a pause and a write: without exclusion the threads'
    // updates overwrite each other and the words part.
    uint64_t count = 0;
    uint64_t twice = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard<ModelLock> guard(lock);
                const uint64_t seen = count;
                if (i % 64 == 0) {
                    std::this_thread::yield();  // let another thread try while this one holds it
                }
                count = seen + 1;
                twice += 2;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(count, (uint64_t)kThreads * kRounds);
    EXPECT_EQ(twice, 2 * count);
}

TEST(ModelLock, AWaiterGetsItWhenItIsGivenBackAndSeesTheHoldersWork) {
    ModelLock lock;
    int value = 0;
    std::atomic<bool> asking{false};
    std::atomic<int> seen{-1};
    lock.lock();
    EXPECT_FALSE(lock.try_lock());
    std::thread waiter([&] {
        asking = true;
        std::lock_guard<ModelLock> guard(lock);
        seen = value;
    });
    while (!asking) {
        std::this_thread::yield();
    }
    for (int i = 0; i < 100; ++i) {
        std::this_thread::yield();  // mostly the waiter is asleep on the lock by now
    }
    EXPECT_EQ(seen.load(), -1) << "the waiter got the lock while it was held";
    value = 7;
    lock.unlock();
    waiter.join();  // a lost wake-up hangs here
    EXPECT_EQ(seen.load(), 7);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

}  // namespace
