#include "memory/Threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "memory/Memory.h"
#include "memory/ThreadsSystem.h"

namespace twinlex::memory {

namespace {

// Threads kept for the process's life once started, so that every load uses the same ones: a
// thread started afresh for each batch would cost its start, and leave its stack and its heap
// arena behind for the next. Several callers may share it at once (two files read side by side);
// each gets at most the helpers it asks for, and works on its own tasks itself too.
class Pool {
public:
    struct Job {
        const std::function<void()>* work;
        std::size_t slots;    // helpers still wanted
        std::size_t joined = 0;
        std::size_t left = 0;
    };

    ~Pool() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    void run(std::size_t helpers, const std::function<void()>& work) {
        Job job{&work, helpers};
        {
            const std::lock_guard lock(mutex_);
            open_.push_back(&job);
            // Enough threads for every helper asked for now; one that cannot start is done without.
            for (std::size_t wanted = waitingHelpers(); idle_ < wanted; ++idle_) {
                try {
                    threads_.push_back(detail::threadWithoutSignals([this] { serve(); }));
                } catch (const std::system_error&) {
                    break;
                }
            }
        }
        wake_.notify_all();
        work();
        std::unique_lock lock(mutex_);
        // Helpers that have not come by now are not needed: the tasks are taken.
        open_.erase(std::remove(open_.begin(), open_.end(), &job), open_.end());
        done_.wait(lock, [&] { return job.left == job.joined; });
    }

private:
    std::size_t waitingHelpers() const {
        std::size_t n = 0;
        for (const Job* job : open_) n += job->slots;
        return n;
    }

    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !open_.empty(); });
            if (stopping_) return;
            Job* job = open_.front();
            if (--job->slots == 0) open_.pop_front();
            ++job->joined;
            --idle_;
            lock.unlock();
            (*job->work)();  // never throws: runTasks keeps what a task throws
            lock.lock();
            ++idle_;
            ++job->left;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Job*> open_;  // jobs that want more helpers
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

Pool& pool() {
    static Pool instance;
    return instance;
}

}  // namespace

void runTasks(std::size_t threads, std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) return;
    std::vector<std::exception_ptr> thrown(count);
    std::atomic<std::size_t> next{0};
    const std::function<void()> work = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            try {
                task(i);
            } catch (...) {
                thrown[i] = std::current_exception();
            }
        }
    };
    const std::size_t helpers = std::min(threads, count) - 1;
    if (helpers == 0 || threads <= 1) {
        work();
    } else {
        pool().run(helpers, work);
    }
    for (const std::exception_ptr& error : thrown) {
        if (error) std::rethrow_exception(error);
    }
}

void populateOnThreads(void* data, std::size_t bytes, std::size_t threads) {
    // Shares of whole huge pages, so that no two threads fault in one.
    constexpr std::size_t kShare = std::size_t{8} << 20;
    auto* const begin = static_cast<unsigned char*>(data);
    const std::size_t shares = (bytes + kShare - 1) / kShare;
    runTasks(threads, shares, [&](std::size_t k) {
        const std::size_t from = k * kShare;
        populatePages(begin + from, std::min(kShare, bytes - from));
    });
}

}  // namespace twinlex::memory
