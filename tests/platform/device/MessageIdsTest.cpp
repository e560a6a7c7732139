#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "SessionTestSupport.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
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
  EXPECT_EQ(second, first + 1);
  std::string table;
  ASSERT_TRUE(ReadWholeFile(Utf8ToWide(session_ + "/messages"), table));
  EXPECT_EQ(table, "first\nsecond\n");
}

}  // namespace
}  // namespace platform
