#include "browser/ProgramListHost.h"

#include <gtest/gtest.h>

namespace Rivaze::Rerur {
namespace {

class HostWithAQuestionOpen : public ProgramListHost {
 public:
  using ProgramListHost::WhileAlive;
};

// A question box outlives the window whose host asked it: the answer must
// not reach into the closed window.
TEST(ProgramListHost, AnAnswerAfterTheHostIsGoneDoesNothing) {
  int calls = 0;
  auto host = std::make_unique<HostWithAQuestionOpen>();
  const auto answered = host->WhileAlive([&calls] { ++calls; });
  answered();
  EXPECT_EQ(calls, 1);
  host.reset();
  answered();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(HostWithAQuestionOpen().WhileAlive(nullptr));
}

}  // namespace
}  // namespace Rivaze::Rerur
