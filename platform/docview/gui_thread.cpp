#include "gui_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <deque>
#include <mutex>
#include <utility>

#include "platform/sync/sync.h"
#include "platform/trace/trace.h"

namespace qv {

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

namespace {

void RunOldestCall();

// Takes the GUI thread's turn for a waiting call. It reads nothing of the
// event a worker made: what the call needs travels through the queue below.
// Its move to the GUI thread (made on a worker) sends it an event of its
// own at once, on that worker: that one is the toolkit's.
thread_local bool t_movingTurns = false;
class CallTurns final : public QObject {
 public:
  bool event(QEvent* e) override {
    if (t_movingTurns) return QObject::event(e);
    RunOldestCall();
    return true;
  }
};

// Calls on their way to the GUI thread. A worker's call goes through this
// queue, under a lock that the GUI thread takes too, rather than inside the
// toolkit's event: what the worker made for the call (its text, its target)
// is handed over by that lock, where a checker of threads sees it, and the
// event only gives the GUI thread a turn.
struct Mailbox {
  std::mutex m;
  std::deque<std::function<void()>> calls;
  CallTurns* turns = nullptr;  // lives on the GUI thread while the application does
};
Mailbox& Calls() {
  static Mailbox* box = new Mailbox;  // outlives every thread that posts
  return *box;
}

void RunOldestCall() {
  std::function<void()> fn;
  {
    std::lock_guard lk(Calls().m);
    if (Calls().calls.empty()) return;
    fn = std::move(Calls().calls.front());
    Calls().calls.pop_front();
  }
  fn();
}

// The application goes: the calls its discarded events would have run go
// with them, and each one's end (a waiter's fallback) comes now.
void DropWaitingCalls() {
  std::deque<std::function<void()>> dropped;
  CallTurns* turns;
  {
    std::lock_guard lk(Calls().m);
    dropped.swap(Calls().calls);
    turns = std::exchange(Calls().turns, nullptr);
  }
  delete turns;
}

void Mail(QCoreApplication* app, std::function<void()> fn) {
  // The turn is posted under the lock too: the application's end, which
  // deletes the turns' object under it, never meets a post on its way.
  // (Posting only queues the event; nothing of ours runs inside it.)
  std::lock_guard lk(Calls().m);
  Calls().calls.push_back(std::move(fn));
  if (!Calls().turns) {
    Calls().turns = new CallTurns;
    if (Calls().turns->thread() != app->thread()) {
      t_movingTurns = true;
      Calls().turns->moveToThread(app->thread());
      t_movingTurns = false;
    }
    qAddPostRoutine(DropWaitingCalls);
  }
  QCoreApplication::postEvent(Calls().turns, new QEvent(kGuiCallEvent));
}

}  // namespace

void PostToGui(const QPointer<QObject>& target, std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    if (target) fn();
    return;
  }
  Mail(app, [target, fn = std::move(fn)] {
    if (target) fn();
  });
}

bool RunsOnGui(const QPointer<QObject>& target, std::function<void()> again) {
  if (IsGuiThread()) return true;
  PostToGui(target, std::move(again));
  return false;
}

namespace {
// Whoever uses the calls above links this file: from then on a join on the
// GUI thread is known as one (GuiWaitScope).
[[maybe_unused]] const bool g_guiTestInstalled = [] {
  SetGuiThreadTest([] { return QCoreApplication::instance() != nullptr && IsGuiThread(); });
  // A wait for a worker keeps paints, timers and posted calls going; the
  // user's clicks and keys wait until it is over.
  SetGuiEventPump([] {
    if (QCoreApplication::instance() != nullptr && IsGuiThread())
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  return true;
}();
}  // namespace

namespace detail {
void TraceWithdrawnCall() {
  Trace("a worker did not wait for the GUI thread, which waits for workers\n");
}

void PostCall(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    fn();
    return;
  }
  Mail(app, std::move(fn));
}
}  // namespace detail

CoalescedPost::CoalescedPost(QObject* target) : state_(std::make_shared<State>()) { state_->target = target; }

void CoalescedPost::Post(std::function<void()> fn) {
  QPointer<QObject> target;
  {
    std::lock_guard lk(state_->m);
    state_->pending = std::move(fn);
    if (state_->queued) return;
    state_->queued = true;
    target = state_->target;
  }
  auto st = state_;
  PostToGui(target, [st] {
    std::function<void()> run;
    {
      std::lock_guard lk(st->m);
      run = std::move(st->pending);
      st->pending = nullptr;
      st->queued = false;
    }
    if (run) run();
  });
}

}  // namespace qv
