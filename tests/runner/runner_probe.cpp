// Cases for the test runner's own test (gtest-run.sh): how each behaves depends on whether it
// runs alone in its process or after other cases, as a case does that leans on state another
// leaves behind, or as a process that Wine crashes now and then.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

int g_casesBefore = -1;  // cases this process ran before the current one

class RunnerProbe : public ::testing::Test {
 protected:
  void SetUp() override { ++g_casesBefore; }
  bool Alone() const { return g_casesBefore == 0; }
};

TEST_F(RunnerProbe, Passes) { SUCCEED(); }

TEST_F(RunnerProbe, FailsAfterOthers) { EXPECT_TRUE(Alone()); }

TEST_F(RunnerProbe, HangsAfterOthers) {
  if (std::getenv("LVP_PROBE_HANG") != nullptr && !Alone())
    std::this_thread::sleep_for(std::chrono::minutes(10));
}

TEST_F(RunnerProbe, CrashesAfterOthers) {
  if (!Alone())
    std::abort();
}

TEST_F(RunnerProbe, PassesAfterTheCrash) { SUCCEED(); }

TEST_F(RunnerProbe, FailsAlways) {
  if (std::getenv("LVP_PROBE_ALL_PASS") == nullptr)
    ADD_FAILURE() << "this case fails every time";
}

TEST_F(RunnerProbe, DISABLED_NeverRuns) { std::abort(); }

TEST(RunnerProbeTail, PassesToo) { SUCCEED(); }

// A process that fails after its cases, as one does that leaks or crashes at its exit.
class FailAtExit : public ::testing::Environment {
 public:
  void TearDown() override {
    if (std::getenv("LVP_PROBE_FAIL_AT_EXIT") != nullptr)
      std::_Exit(3);
  }
};
const auto* const g_failAtExit = ::testing::AddGlobalTestEnvironment(new FailAtExit);

}  // namespace
