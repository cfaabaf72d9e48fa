// Jobs run side by side on a few threads, their results handed on one at a time in the order the
// jobs were given. At most `window` jobs are given and not yet handed on, so however many jobs
// a run has, only that many results wait in memory. With one thread no thread is started: each
// job runs where it is given and its result is handed on at once. Otherwise a thread is started
// only for a second job waiting, and finish() runs the jobs still waiting on the caller's thread
// rather than wait for them: a lone job starts no thread at all.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "fitting/evaluator.hpp"

namespace rivo {

template <class Result>
class OrderedWork {
 public:
  using Job = std::function<Result()>;
  using Consumer = std::function<void(Result&)>;

  // `consume` runs on the thread that calls add() and finish(), never on two at once.
  OrderedWork(unsigned threads, std::size_t window, Consumer consume)
      : max_threads_(std::max(threads, 1U)),
        threaded_(max_threads_ > 1),
        window_(std::max<std::size_t>(window, 1)),
        consume_(std::move(consume)) {}
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;
  // Jobs not yet started are dropped (the run is ending through an exception); running ones end.
  ~OrderedWork() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
  }

  // Gives one more job; first hands on finished results while the window is full. An exception
  // a job threw is thrown here (or in finish()) when its turn to be handed on comes.
  void add(Job job) {
    if (!threaded_) {
      Result r = job();
      consume_(r);
      return;
    }
    std::unique_lock lock(mutex_);
    while (pending_.size() >= window_) hand_on_front(lock);
    pending_.push_back(Entry{std::move(job), std::nullopt, nullptr, false});
    ++waiting_;
    if (waiting_ > 1 && idle_ == 0 && threads_.size() < max_threads_) start_thread();
    lock.unlock();
    work_ready_.notify_one();
  }

  // Hands on every remaining result, in order.
  void finish() {
    std::unique_lock lock(mutex_);
    finishing_ = true;
    while (!pending_.empty()) hand_on_front(lock);
  }

 private:
  struct Entry {
    Job job;
    std::optional<Result> result;
    std::exception_ptr error;
    bool started;
  };

  // Waits for the oldest job and hands its result on with the lock released, so that the
  // threads go on meanwhile. Once all jobs are given, or when no thread could be started, the
  // caller runs a job no thread has started instead of waiting. (Before that it only waits: a
  // job may wait for one given after it.)
  void hand_on_front(std::unique_lock<std::mutex>& lock) {
    Entry& front = pending_.front();
    const auto done = [&] { return front.result.has_value() || front.error; };
    while (!done()) {
      if (waiting_ > 0 && (finishing_ || threads_.empty())) {
        run_next(lock);
      } else {
        done_.wait(lock);
      }
    }
    std::optional<Result> result = std::move(front.result);
    const std::exception_ptr error = front.error;
    pending_.pop_front();
    lock.unlock();
    if (error) {
      lock.lock();
      std::rethrow_exception(error);
    }
    consume_(*result);
    lock.lock();
  }

  // A new thread. When the system refuses one, the threads already there carry on alone; with
  // none at all, the caller runs the jobs as it waits for them.
  void start_thread() {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      max_threads_ = static_cast<unsigned>(threads_.size());
    }
  }

  // Runs the oldest job no thread has started, with the lock released meanwhile.
  void run_next(std::unique_lock<std::mutex>& lock) {
    const auto next =
        std::find_if(pending_.begin(), pending_.end(), [](const Entry& e) { return !e.started; });
    Entry& e = *next;  // deque elements stay where they are while others come and go
    e.started = true;
    --waiting_;
    lock.unlock();
    std::optional<Result> result;
    std::exception_ptr error;
    try {
      result.emplace(e.job());
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    e.result = std::move(result);
    e.error = error;
    e.job = nullptr;  // what the job holds goes as soon as it has run
    // Only the oldest result is ever waited for.
    if (&e == &pending_.front()) done_.notify_one();
  }

  void work() {
    // The thread's parsers, reused from job to job, go when its function ends.
    const ParserReuse reuse;
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      work_ready_.wait(lock, [&] { return stopping_ || waiting_ > 0; });
      --idle_;
      if (stopping_) return;
      run_next(lock);
    }
  }

  unsigned max_threads_;
  const bool threaded_;
  std::size_t window_;
  Consumer consume_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable done_;
  std::deque<Entry> pending_;  // given and not yet handed on, oldest first
  std::size_t waiting_ = 0;    // pending jobs no thread has started
  unsigned idle_ = 0;          // threads waiting for a job
  bool stopping_ = false;
  bool finishing_ = false;  // every job is given
  // Last, so that the threads are joined before the members they use go.
  std::vector<std::jthread> threads_;
};

}  // namespace rivo
