#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "SessionTestSupport.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "platform/device/FileLock.h"
#include "platform/device/MessageIds.h"

namespace platform {
namespace {

using MessageIdsTest = testing::SessionTest;

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%X", v);
  return buf;
}

TEST_F(MessageIdsTest, SameNameSameIdInAnotherProcess) {
  uint32_t comm = RegisterMessageName(u"CommMessage");
  uint32_t cm = RegisterMessageName(u"CM Event");
  EXPECT_GE(comm, 0xC000u);
  EXPECT_LE(comm, 0xFFFFu);
  EXPECT_GE(cm, 0xC000u);
  EXPECT_NE(comm, cm);
  EXPECT_EQ(RegisterMessageName(u"CommMessage"), comm);
  EXPECT_EQ(RegisterMessageName(u"COMMMESSAGE"), comm);

  // The other process registers in the opposite order and a new name.
  testing::ChildProcess child;
  StartHelper(child, {"msgid", "CM Event", "CommMessage", "Third"});
  ExpectLine(child, Hex(cm));
  ExpectLine(child, Hex(comm));
  std::string third;
  ASSERT_TRUE(child.ReadLine(third));
  int status = 0;
  ASSERT_TRUE(child.Wait(status));
  // Its new name is known here under the same id.
  EXPECT_EQ(Hex(RegisterMessageName(u"Third")), third);
  EXPECT_NE(third, Hex(comm));
  EXPECT_NE(third, Hex(cm));
}

TEST_F(MessageIdsTest, UnusableNamesGiveZero) {
  for (WStringView name : {WStringView(u""), WStringView(u"two\nlines"), WStringView(u"nul\0inside", 10)})
    EXPECT_EQ(RegisterMessageName(name), 0u) << name.size();
}

TEST_F(MessageIdsTest, TornLastLineOfTheTableIsDropped) {
  uint32_t first = RegisterMessageName(u"First");
  ASSERT_NE(first, 0u);
  // A writer that died half-way left a name without its line end.
  int fd = ::open((session_ + "/messages").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "Half", 4), 4);
  ::close(fd);
  uint32_t second = RegisterMessageName(u"Second");
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, first);
  std::string table;
  ASSERT_TRUE(ReadWholeFile(Utf8ToWide(session_ + "/messages"), table));
  EXPECT_EQ(table, "first\nsecond\n");
}

// Another program stops while it holds the table's lock (a debugger, a
// hang): a program starting then still agrees with the others on every id,
// for a name registered before (read from the table) and for a new one (the
// id its registration gives once the lock is free).
TEST_F(MessageIdsTest, AHeldTableLockCannotMakeTwoProgramsDisagree) {
  const uint32_t comm = RegisterMessageName(u"CommMessage");
  ASSERT_NE(comm, 0u);
  std::string fresh;
  {
    testing::ChildProcess holder;
    HoldStopped(holder, session_ + "/messages");
    testing::ChildProcess child;
    const auto start = std::chrono::steady_clock::now();
    StartHelper(child, {"msgid", "CommMessage"});
    ExpectLine(child, Hex(comm));
    EXPECT_LT(std::chrono::steady_clock::now() - start, FileLock::kDefaultWait / 2) << "read without the lock";
    int status = 0;
    ASSERT_TRUE(child.Wait(status));

    testing::ChildProcess other;
    StartHelper(other, {"msgid", "Fresh", "Fresh"});
    ASSERT_TRUE(other.ReadLine(fresh));
    ExpectLine(other, fresh);
    ASSERT_TRUE(other.Wait(status));
    EXPECT_NE(fresh, "0");
    EXPECT_EQ(Hex(RegisterMessageName(u"Fresh")), fresh);
  }
  // The lock is free again: the name is registered under that same id.
  EXPECT_EQ(Hex(RegisterMessageName(u"Fresh")), fresh);
  testing::ChildProcess later;
  StartHelper(later, {"msgid", "Fresh", "CommMessage"});
  ExpectLine(later, fresh);
  ExpectLine(later, Hex(comm));
  std::string table;
  ASSERT_TRUE(ReadWholeFile(Utf8ToWide(session_ + "/messages"), table));
  EXPECT_EQ(table, "commmessage\nfresh\n");
}

// A table too large to be one is not read whole, and ids stay those of its
// readable part; a table that is no file at all gives every program the
// names' first ids.
TEST_F(MessageIdsTest, AHugeOrStrangeTableStillGivesAgreeingIds) {
  const uint32_t comm = RegisterMessageName(u"CommMessage");
  {
    // Another program pads the table past what is read (sparse: no disk).
    int fd = ::open((session_ + "/messages").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
    testing::ChildProcess child;
    StartHelper(child, {"msgid", "CommMessage", "Late"});
    ExpectLine(child, Hex(comm));
    std::string late;
    ASSERT_TRUE(child.ReadLine(late));
    EXPECT_NE(late, "0");
    int status = 0;
    ASSERT_TRUE(child.Wait(status));
    EXPECT_EQ(Hex(RegisterMessageName(u"Late")), late);
  }
  ASSERT_EQ(::unlink((session_ + "/messages").c_str()), 0);
  ASSERT_EQ(::mkfifo((session_ + "/messages").c_str(), 0600), 0);
  testing::ChildProcess a, b;
  StartHelper(a, {"msgid", "Strange"});
  StartHelper(b, {"msgid", "Strange"});
  std::string first;
  ASSERT_TRUE(a.ReadLine(first));
  EXPECT_NE(first, "0");
  ExpectLine(b, first);
}

}  // namespace
}  // namespace platform
