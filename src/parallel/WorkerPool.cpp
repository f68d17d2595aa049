/*
 * Runs one task split into parts across threads: the caller does part 0 and each worker thread
 * does one further part. run publishes the task under the mutex and bumps generation_. Workers
 * spin on generation_, then sleep on wake_, run their part and decrement pending_. The last worker
 * wakes the caller on done_. The destructor sets stop_ and joins all workers.
 */
#include "parallel/WorkerPool.h"

#include <system_error>

namespace quorvel {

WorkerPool::WorkerPool(std::size_t parts) {
    // Parts start at 1 because the caller runs part 0. If thread creation fails, pending_ counts
    // only the threads that exist.
    for (std::size_t part = 1; part < parts; ++part) {
        try {
            threads_.emplace_back([this, part] { work(part); });
        } catch (const std::system_error&) {
            break;  // go on with the threads the system gave
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stop_ is set under the mutex, so a worker cannot miss it between checking its wait
        // predicate and sleeping.
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

namespace {

// About 20 to 50 microseconds of watching before sleeping.
constexpr int kSpins = 2000;

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

void WorkerPool::run(const std::function<void(std::size_t)>& task) {
    // Stored before generation_'s release increment, so any worker that sees the new generation
    // decrements an already reset count.
    pending_.store(threads_.size(), std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = &task;
        generation_.fetch_add(1, std::memory_order_release);
        // Workers raise sleepers_ under this mutex before waiting, so each worker either sees the
        // new generation or is counted here and woken.
        if (sleepers_ > 0) {
            wake_.notify_all();
        }
    }
    task(0);
    for (int spin = 0; spin < kSpins && pending_.load(std::memory_order_acquire) != 0; ++spin) {
        relax();
    }
    if (pending_.load(std::memory_order_acquire) != 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_.load(std::memory_order_acquire) == 0; });
    }
}

void WorkerPool::work(std::size_t part) {
    uint64_t seen = 0;
    for (;;) {
        for (int spin = 0; spin < kSpins && generation_.load(std::memory_order_acquire) == seen;
             ++spin) {
            relax();
        }
        const std::function<void(std::size_t)>* task = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Rechecked under the mutex: a generation that arrived during the spin, or a stop,
            // skips the sleep.
            if (generation_.load(std::memory_order_acquire) == seen && !stop_) {
                ++sleepers_;
                wake_.wait(lock, [&] {
                    return stop_ || generation_.load(std::memory_order_acquire) != seen;
                });
                --sleepers_;
            }
            if (stop_) {
                return;
            }
            // Remembered so that the next loop waits for a newer generation than this one.
            seen = generation_.load(std::memory_order_acquire);
            task = task_;
        }
        (*task)(part);
        // fetch_sub returns the old value, so 1 means this was the last worker to finish.
        if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // The caller may be asleep on done_; taking the mutex orders this after its check.
            std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_one();
        }
    }
}

}  // namespace quorvel
