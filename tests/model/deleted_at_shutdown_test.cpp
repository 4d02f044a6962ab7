#include "model/DeletedAtShutdown.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/FileSystem.h"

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
  FileSystem* files = FileSystem::GetInstance();
  ASSERT_NE(files, nullptr);
  DeletedAtShutdown::DeleteAll();
  EXPECT_EQ(deleted, (std::vector<std::string>{"early", "A", "B", "C", "D"}));
  // The file system was among them; a later use makes a new one.
  EXPECT_NE(FileSystem::GetInstance(), nullptr);
  DeletedAtShutdown::DeleteAll();
}

}  // namespace
}  // namespace Rivaze
