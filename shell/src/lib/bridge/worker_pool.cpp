#include "shell/src/lib/bridge/worker_pool.h"

#include <cstdio>
#include <exception>

namespace pelmora {

WorkerPool::WorkerPool(unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void WorkerPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // An exception leaving a thread ends the process. The bridge's tasks answer their own
        // failures; what still escapes is reported, and the thread takes the next task.
        try {
            task();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pelmora: a task of the bridge's workers failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "pelmora: a task of the bridge's workers failed\n");
        }
    }
}

}  // namespace pelmora
