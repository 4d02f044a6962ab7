#include "storage/DeletedAtShutdown.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Rivaze {
namespace {

std::vector<std::string> deleted;

class Named : public DeletedAtShutdown {
 public:
  explicit Named(std::string name, bool spawn = false) : name_(std::move(name)), spawn_(spawn) {}
  ~Named() override {
    deleted.push_back(name_);
    if (spawn_) new Named("D");  // registered during DeleteAll: deleted in the same run
  }

 private:
  std::string name_;
  bool spawn_;
};

TEST(DeletedAtShutdown, OldestFirstAndLateRegistrations) {
  DeletedAtShutdown::DeleteAll();  // start from an empty registry
  deleted.clear();
  new Named("A");
  new Named("B", true);
  auto* early = new Named("early");
  new Named("C");
  delete early;  // leaves the registry at once
  DeletedAtShutdown::DeleteAll();
  EXPECT_EQ(deleted, (std::vector<std::string>{"early", "A", "B", "C", "D"}));
  // A registry freed by DeleteAll is made anew by a later registration.
  new Named("E");
  DeletedAtShutdown::DeleteAll();
  EXPECT_EQ(deleted.back(), "E");
}

class Counted : public DeletedAtShutdown {
 public:
  explicit Counted(std::atomic<int>* count) : count_(count) {}
  ~Counted() override { count_->fetch_add(1); }

 private:
  std::atomic<int>* count_;
};

// The registry's first use races between threads: each must find the one
// registry (a thread sanitizer build shows an unguarded creation), and every
// object is deleted once.
TEST(DeletedAtShutdown, FirstUseFromManyThreads) {
  std::atomic<int> deletions{0};
  for (int round = 0; round < 20; ++round) {
    DeletedAtShutdown::DeleteAll();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 5; ++i) new Counted(&deletions);
      });
    }
    for (auto& thread : threads) thread.join();
    DeletedAtShutdown::DeleteAll();
  }
  EXPECT_EQ(deletions.load(), 20 * 4 * 5);
}

}  // namespace
}  // namespace Rivaze
