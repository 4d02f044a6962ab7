#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Rivaze::Common {

// Where the client's Connect and Disconnect run: never on the message
// thread, whose window would freeze for the seconds an instrument that does
// not answer takes, and always one after the other in the order asked.
class ConnectionWorker {
 public:
  virtual ~ConnectionWorker() = default;
  // Runs `job` after every job posted before it.
  virtual void Post(std::function<void()> job) = 0;
  // Waits for the job that runs (if any), drops those that wait and takes
  // no more. Not from a job.
  virtual void Stop() = 0;
};

// The worker as the program has it: one thread, "Connection".
class ConnectionThread final : public ConnectionWorker {
 public:
  ConnectionThread();
  ~ConnectionThread() override;

  void Post(std::function<void()> job) override;
  void Stop() override;

 private:
  void Run();

  std::mutex mutex;
  std::condition_variable posted;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
  std::thread thread;
};

}  // namespace Rivaze::Common
