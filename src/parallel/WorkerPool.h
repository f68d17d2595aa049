// Threads that share the passes over a world's tiles: the world's build (expansion, face
// graph, step graph, seeding), an automaton's steps and, between steps, the run record's
// hashing and checkpoints. Started once and kept; the calling thread always does part 0, so a
// pool of one part starts no thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel {

class WorkerPool {
  public:
    // `parts` parts (at least 1), or fewer when the system gives fewer threads.
    explicit WorkerPool(std::size_t parts);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::size_t parts() const { return threads_.size() + 1; }

    // Runs task(part) for every part and returns once all are done. A hand-off costs a few
    // microseconds, so a task should be a pass over many tiles. Tasks must not throw.
    void run(const std::function<void(std::size_t part)>& task);

  private:
    void work(std::size_t part);

    std::vector<std::thread> threads_;
    // A task is handed out by a new generation, and its end is pending_ reaching 0. Both are
    // first watched for a few microseconds (a run's steps follow each other that closely)
    // before a thread sleeps on the condition; the counters change under the mutex only where
    // a sleeper must be woken, so no wake-up is lost.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::atomic<uint64_t> generation_{0};
    std::atomic<std::size_t> pending_{0};
    std::size_t sleepers_ = 0;
    bool stop_ = false;
};

// Part `part` of `parts` near-equal pieces of [0, count): [begin, end).
struct PartRange {
    std::size_t begin;
    std::size_t end;
};
inline PartRange partOf(std::size_t count, std::size_t parts, std::size_t part) {
    return {count * part / parts, count * (part + 1) / parts};
}

// task(part) for every part of `pool`, or task(0) alone without one.
inline void runParts(WorkerPool* pool, const std::function<void(std::size_t)>& task) {
    if (pool != nullptr && pool->parts() > 1) {
        pool->run(task);
    } else {
        task(0);
    }
}
inline std::size_t partsOf(const WorkerPool* pool) {
    return pool != nullptr ? pool->parts() : 1;
}

}  // namespace quorvel
