#pragma once
// A fixed set of threads that run submitted tasks in order of arrival. The bridge runs its worker
// commands here so that a slow one (a large read) never holds up the main loop or another call.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmora {

class WorkerPool {
public:
    // `threads` 0 means one per processor.
    explicit WorkerPool(unsigned threads = 0);
    ~WorkerPool();  // finishes the queued tasks, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> task);
    unsigned size() const { return static_cast<unsigned>(threads_.size()); }

private:
    void work();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace pelmora
