/*
 * Runs posted jobs one at a time, in posting order, on a thread of its own. Stop drops any waiting
 * jobs and joins the thread, after the running job ends.
 */
#include "shell/ConnectionWorker.h"

#include <pthread.h>

namespace Rivaze::Common {

ConnectionThread::ConnectionThread() : thread([this] { Run(); }) {}

ConnectionThread::~ConnectionThread() { Stop(); }

void ConnectionThread::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex);
    if (stopping) return;
    jobs.push_back(std::move(job));
  }
  posted.notify_one();
}

void ConnectionThread::Stop() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
    jobs.clear();
  }
  posted.notify_one();
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

void ConnectionThread::Run() {
  pthread_setname_np(pthread_self(), "Connection");
  std::unique_lock lock(mutex);
  for (;;) {
    posted.wait(lock, [this] { return stopping || !jobs.empty(); });
    if (stopping) return;
    auto job = std::move(jobs.front());
    jobs.pop_front();
    // Unlocked while the job runs, so Post and Stop do not wait for it.
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace Rivaze::Common
