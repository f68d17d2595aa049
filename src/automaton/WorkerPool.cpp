/*
 * Runs one task on a fixed set of threads. run publishes the task under the mutex, bumps the
 * generation and runs part 0 on the caller, then waits until every started thread has run its
 * part. Each thread remembers the last generation it served, so a wake without a new run never
 * runs a task twice.
 */
#include "automaton/WorkerPool.h"

#include <system_error>

namespace quorvel {

WorkerPool::WorkerPool(std::size_t parts) {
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
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void WorkerPool::run(const std::function<void(std::size_t)>& task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = &task;
        ++generation_;
        // pending_ counts only the threads actually started, so a run still completes when the
        // system gave fewer threads than asked.
        pending_ = threads_.size();
    }
    wake_.notify_all();
    task(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    // task_ is cleared only after every thread has decremented pending_, by which point none of
    // them is still calling the task.
    task_ = nullptr;
}

void WorkerPool::work(std::size_t part) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) {
            return;
        }
        seen = generation_;
        const std::function<void(std::size_t)>& task = *task_;
        lock.unlock();
        task(part);
        lock.lock();
        if (--pending_ == 0) {
            done_.notify_one();
        }
    }
}

}  // namespace quorvel
