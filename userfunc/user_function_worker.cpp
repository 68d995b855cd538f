/*
 * Runs loads and calls of a user-function library on one worker thread fed by a queue in Shared,
 * which both the worker object and the thread hold. Post queues a job under m and starts the
 * thread on the first Post that finds none; Body takes jobs in order and runs each without the
 * lock. The destructor stops the loop, empties the queue and marks answers abandoned without
 * waiting, and the thread unloads the library as it leaves.
 */
#include "userfunc/user_function_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/sync/sync.h"

namespace qv {

struct UserFunctionWorker::Shared {
  struct Job {
    // Marks a job that a newer Call may replace while it still waits in the queue.
    bool call = false;
    std::function<void(Shared&)> run;
  };

  std::mutex m;
  std::condition_variable cv;
  std::deque<Job> jobs;
  bool busy = false;
  bool stopping = false;
  // Incremented under m before each call is queued, so the first ticket is 1.
  std::uint64_t tickets = 0;

  // Answers go out under this lock; the owner's end takes it once, so no
  // answer reaches a caller that has gone.
  std::mutex deliver;
  bool abandoned = false;

  // The worker thread's alone (or whoever holds the last reference once the
  // thread has ended).
  UserFunctionLibrary library;

  void Deliver(const std::function<void()>& answer) {
    std::lock_guard<std::mutex> lock(deliver);
    if (!abandoned) answer();
  }

  int Body() {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      // Stopping is tested first, so jobs still queued are dropped once the destructor sets it.
      cv.wait(lock, [this] { return stopping || !jobs.empty(); });
      if (stopping) break;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      busy = true;
      // User code runs without the lock, so Post, Call and Idle never wait for it; busy keeps Idle
      // false meanwhile.
      lock.unlock();
      job.run(*this);
      lock.lock();
      busy = false;
    }
    lock.unlock();
    library.Unload();  // the host ends here, never on the caller's thread
    return 0;
  }
};

UserFunctionWorker::UserFunctionWorker() : shared_(std::make_shared<Shared>()) {}

UserFunctionWorker::~UserFunctionWorker() {
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->stopping = true;
    shared_->jobs.clear();
  }
  shared_->cv.notify_all();
  {
    // From here on no answer starts, and one already inside Deliver finishes first, since both
    // hold this lock.
    std::lock_guard<std::mutex> lock(shared_->deliver);
    shared_->abandoned = true;
  }
  if (thread_) thread_->SetEndLimit(0);  // never waited for: it holds all it needs
}

void UserFunctionWorker::Post(bool call, std::function<void(Shared&)> run) {
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    // With the queue holding load, call A and call B arriving, A's job is overwritten: A's done
    // never runs and its ticket gets no answer.
    if (call && !shared_->jobs.empty() && shared_->jobs.back().call)
      shared_->jobs.back().run = std::move(run);
    else
      shared_->jobs.push_back({call, std::move(run)});
  }
  shared_->cv.notify_all();
  if (!thread_) {
    thread_ = std::make_unique<Thread>();
    if (!thread_->Start([shared = shared_](Event&) { return shared->Body(); }, false, ThreadPriority::Normal,
                        "user function"))
      thread_.reset();
  }
}

void UserFunctionWorker::Load(std::string path, UserFunctionCaller caller, LoadDone done) {
  Post(false, [path = std::move(path), caller, done = std::move(done)](Shared& s) {
    s.library.Unload();
    bool accepted = true;
    if (!path.empty()) {
      accepted = s.library.Load(path, caller, false);
      if (accepted && s.library.init) s.library.init();
    }
    const std::string refusal = accepted ? std::string() : s.library.RefusalText();
    // Deliver runs the answer before returning, so capturing the locals by reference is enough.
    s.Deliver([&] { done(accepted, refusal); });
  });
}

std::uint64_t UserFunctionWorker::Call(const Values& in, CallDone done) {
  std::uint64_t ticket;
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    ticket = ++shared_->tickets;
  }
  Post(true, [ticket, in, done = std::move(done)](Shared& s) {
    Answer a;
    a.ticket = ticket;
    Values input = in;
    if (s.library.userFunction) a.ran = s.library.userFunction(input.data(), a.out.data());
    a.failure = s.library.TakeFailureMessage();
    s.Deliver([&] { done(a); });
  });
  return ticket;
}

bool UserFunctionWorker::Idle() const {
  std::lock_guard<std::mutex> lock(shared_->m);
  return shared_->jobs.empty() && !shared_->busy;
}

}  // namespace qv
