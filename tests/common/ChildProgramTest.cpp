// The test support's child process: a child that has ended keeps its id,
// and so its process group's, until its group has been signalled; only then
// is it reaped, so the signal can never reach another test's program that
// was given the id again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/common/ChildProgram.h"

namespace testsupport {
namespace {

TEST(Child, AnEndedChildHoldsItsGroupUntilTheGroupIsSignalled) {
  struct Case {
    const char* how;
    std::function<void(std::unique_ptr<Child>&)> end;
  } cases[] = {
      {"Kill", [](std::unique_ptr<Child>& c) { c->Kill(); }},
      {"the next Start", [](std::unique_ptr<Child>& c) { ASSERT_TRUE(c->Start("/bin/true")); }},
      {"the destructor", [](std::unique_ptr<Child>& c) { c.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    auto child = std::make_unique<Child>();
    // The shell leaves a program of its group behind and ends.
    ASSERT_TRUE(child->Start("/bin/sh", {"-c", "sleep 60 & echo $!; exit 3"}));
    std::string line;
    ASSERT_TRUE(child->ReadLine(line));
    const pid_t leader = child->Pid(), left = static_cast<pid_t>(std::stol(line));
    EXPECT_EQ(child->WaitExit(), 3);
    EXPECT_FALSE(child->Running());
    EXPECT_EQ(ProcState(leader), 'Z') << "reaped before its group was signalled";
    EXPECT_TRUE(ProcessRuns(left));
    c.end(child);
    EXPECT_TRUE(Eventually(kAnswerTimeoutMs, [&](int) { return !ProcessRuns(left); }));
    EXPECT_NE(ProcState(leader), 'Z');
  }
}

}  // namespace
}  // namespace testsupport
