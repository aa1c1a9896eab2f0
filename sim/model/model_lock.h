// A model's lock. It is taken on every register access, for the few hundred instructions of
// one access, and one tool thread drives an adapter, so it is almost never contended: taken
// free it costs one atomic exchange and is given back with one store (a general mutex costs
// about fifty instructions a pair). A thread that finds it held sleeps on it (a futex wait)
// until the holder gives it back, so a long hold costs its waiters no CPU.
#pragma once

#include <atomic>
#include <cstdint>

namespace hostsim {

class ModelLock {
public:
    ModelLock() = default;
    ModelLock(const ModelLock&) = delete;
    ModelLock& operator=(const ModelLock&) = delete;

    void lock() noexcept {
        if (!held_.exchange(true, std::memory_order_acquire)) {
            return;
        }
        lockSlow();
    }

    bool try_lock() noexcept { return !held_.exchange(true, std::memory_order_acquire); }

    void unlock() noexcept {
        // The store and the waiter count are ordered (sequentially consistent) against a
        // waiter's count and its wait: either the waiter sees the lock free or it is counted.
        held_.store(false, std::memory_order_seq_cst);
        if (waiters_.load(std::memory_order_seq_cst) != 0) {
            held_.notify_one();
        }
    }

private:
    void lockSlow() noexcept {
        for (;;) {
            waiters_.fetch_add(1, std::memory_order_seq_cst);
            held_.wait(true, std::memory_order_seq_cst);
            waiters_.fetch_sub(1, std::memory_order_relaxed);
            if (!held_.exchange(true, std::memory_order_acquire)) {
                return;
            }
        }
    }

    std::atomic<bool> held_{false};
    std::atomic<uint32_t> waiters_{0};
};

}  // namespace hostsim
