#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/device/MessageIds.h"
#include "platform/ui/Ui.h"
#include "platform/ui/Window.h"
#include "screens/TradeLink.h"
#include "screens/WindowFinder.h"
#include "tests/screens/link/LinkSession.h"

namespace {

using platform::WString;
using platform::ui::WindowHandle;
using namespace screens;

WString Repeat(char16_t c, size_t n) {
  return WString(n, c);
}

TEST(CommandBlock, WriterZeroesTheBlockAndKeepsAZeroAfterAtMost255Characters) {
  struct Case {
    size_t length;
    size_t bytes;
  };
  const Case cases[] = {{0, 0}, {255, 510}, {256, 510}, {300, 510}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    WString text;
    for (size_t i = 0; i < c.length; ++i) text.push_back(i % 2 ? u'铜' : static_cast<char16_t>(u'a' + i % 26));
    std::vector<uint8_t> block(kShareMemSize, 0xAB);  // an earlier, longer command's bytes
    EXPECT_EQ(WriteCommandBlock(block.data(), block.size(), text), c.bytes);
    for (size_t i = 0; i < c.bytes / 2; ++i) {
      ASSERT_EQ(block[2 * i], text[i] & 0xFF) << i;  // little-endian
      ASSERT_EQ(block[2 * i + 1], text[i] >> 8) << i;
    }
    for (size_t i = c.bytes; i < block.size(); ++i) ASSERT_EQ(block[i], 0) << i;
    EXPECT_EQ(ReadCommandBlock(block.data(), block.size()), text.substr(0, c.bytes / 2));
  }
}

TEST(CommandBlock, ReaderStopsAtTheFirstZeroOrTheBlocksEnd) {
  // A block that another program filled without a zero character.
  std::vector<uint8_t> full(kShareMemSize);
  for (size_t i = 0; i < full.size(); i += 2) {
    full[i] = 0x41;
    full[i + 1] = 0x4E;  // 乁
  }
  EXPECT_EQ(ReadCommandBlock(full.data(), full.size()), Repeat(u'\u4E41', 256));
  // An odd last byte is no character.
  EXPECT_EQ(ReadCommandBlock(full.data(), 5), Repeat(u'\u4E41', 2));
  // A zero in the middle ends the text; what follows is not read.
  full[6] = full[7] = 0;
  EXPECT_EQ(ReadCommandBlock(full.data(), full.size()), Repeat(u'\u4E41', 3));
  EXPECT_EQ(ReadCommandBlock(nullptr, 512), u"");
}

class TradeLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { linktest::JoinTestSession(); }
};

TEST_F(TradeLinkTest, MessageIdIsTheSessionsAndFallsBackWithoutOne) {
  const uint32_t id = RegisterCommMessage();
  EXPECT_EQ(id, platform::RegisterMessageName(u"CommMessage"));
  EXPECT_NE(id, kCommMessageFallback);

  // No usable session folder: both programs agree on the fallback.
  const std::string session = std::getenv("DEVICE_SESSION_DIR");
  const std::string blocker = std::filesystem::path(session).parent_path() / "not-a-folder";
  { std::ofstream(blocker) << "x"; }
  ::setenv("DEVICE_SESSION_DIR", (blocker + "/session").c_str(), 1);
  const uint32_t fallback = RegisterCommMessage();
  ::setenv("DEVICE_SESSION_DIR", session.c_str(), 1);
  EXPECT_EQ(fallback, kCommMessageFallback);
}

TEST_F(TradeLinkTest, FindsTheFirstExactMatchAmongEveryProgramsWindows) {
  linktest::PeerWindow older, newer, otherTitle, otherClass;
  older.Start("Dialog", "无线交易");
  newer.Start("Dialog", "无线交易");  // raised last: first in the enumeration
  otherTitle.Start("Dialog", "无线交易2");
  otherClass.Start("Dlg", "无线交易");

  auto firstListed = [](WindowHandle a, WindowHandle b) {
    for (const auto& w : platform::ui::EnumTopLevelWindows()) {
      if (w.handle == a) return a;
      if (w.handle == b) return b;
    }
    return WindowHandle{0};
  };
  ASSERT_EQ(firstListed(older.Handle(), newer.Handle()), newer.Handle());

  struct Case {
    const char16_t* className;
    const char16_t* title;
    WindowHandle expected;
  };
  const Case cases[] = {
      {u"Dialog", u"无线交易", newer.Handle()},
      {u"Dialog", u"无线交易2", otherTitle.Handle()},
      {u"Dlg", u"无线交易", otherClass.Handle()},
      {u"Dialog", u"无线", 0},       // the class matches, the title does not
      {u"dialog", u"无线交易", 0},   // exact comparisons
      {u"Dialog", u"无线交易 ", 0},  // no trimming
      {u"", u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(WString(c.className) + u"|" + c.title));
    EXPECT_EQ(FindWindowByClassTitle(c.className, c.title, 0), c.expected);
  }

  // Their class and text as the session's list tells them.
  EXPECT_EQ(GetClassNameString(otherClass.Handle()), u"Dlg");
  EXPECT_EQ(GetWindowTextString(otherTitle.Handle()), u"无线交易2");

  // A program that ended takes its window along.
  newer.End();
  EXPECT_EQ(FindWindowByClassTitle(u"Dialog", u"无线交易", 0), older.Handle());
  older.Kill();
  EXPECT_EQ(FindWindowByClassTitle(u"Dialog", u"无线交易", 0), 0u);
  EXPECT_EQ(GetWindowTextString(older.Handle()), u"");
}

TEST_F(TradeLinkTest, FindsAmongDescendantsOfAParentOnly) {
  using platform::ui::Window;
  Window top, other, child, grandchild, sibling;
  ASSERT_TRUE(top.Create(u"Dialog", u"top", 0, {0, 0, 100, 100}, nullptr, 0));
  ASSERT_TRUE(other.Create(u"Button", u"ok", 0, {0, 0, 100, 100}, nullptr, 0));  // a top-level namesake
  ASSERT_TRUE(child.Create(u"Static", u"ok", 0, {0, 0, 50, 50}, &top, 1));
  ASSERT_TRUE(grandchild.Create(u"Button", u"ok", 0, {0, 0, 10, 10}, &child, 2));
  ASSERT_TRUE(sibling.Create(u"Button", u"ok", 0, {0, 0, 10, 10}, &top, 3));

  // Depth first: the grandchild comes before the child's next sibling.
  EXPECT_EQ(FindWindowByClassTitle(u"Button", u"ok", top.Handle()), grandchild.Handle());
  EXPECT_EQ(FindWindowByClassTitle(u"Static", u"ok", top.Handle()), child.Handle());
  EXPECT_EQ(FindWindowByClassTitle(u"Dialog", u"top", top.Handle()), 0u);  // not itself
  EXPECT_EQ(FindWindowByClassTitle(u"Button", u"ok", sibling.Handle()), 0u);
  EXPECT_EQ(FindWindowByClassTitle(u"Button", u"ok", 0), other.Handle());

  // Text whole; class names cut at 255 characters.
  const WString longText = Repeat(u'价', 300);
  child.SetText(longText);
  EXPECT_EQ(GetWindowTextString(child.Handle()), longText);
  Window named;
  ASSERT_TRUE(named.Create(Repeat(u'C', 300), u"", 0, {0, 0, 1, 1}, &top, 4));
  EXPECT_EQ(GetClassNameString(named.Handle()), Repeat(u'C', 255));
}

TEST_F(TradeLinkTest, TakesOnlyALiveMainWindowOfThePeerAsItsPeer) {
  linktest::PeerWindow trader, second, wrongTitle, wrongClass;
  trader.Start("Dialog", "无线交易");
  wrongTitle.Start("Dialog", "Tarvo无线");
  wrongClass.Start("Edit", "无线交易");

  CTradeLink link(kTradeMainTitle);
  EXPECT_EQ(link.FindPeer(), trader.Handle());
  link.ForgetPeer();
  const platform::ui::LParam refused[] = {0,
                                          -1,
                                          static_cast<platform::ui::LParam>(wrongTitle.Handle()),
                                          static_cast<platform::ui::LParam>(wrongClass.Handle()),
                                          static_cast<platform::ui::LParam>(trader.Handle()) + (1LL << 32),
                                          0x7FFFFFF0};
  for (auto value : refused) {
    EXPECT_FALSE(link.Attach(value)) << value;
    EXPECT_EQ(link.Peer(), 0u);
  }
  EXPECT_TRUE(link.Attach(trader.Handle()));
  EXPECT_EQ(link.Peer(), trader.Handle());
  second.Start("Dialog", "无线交易");
  EXPECT_TRUE(link.Attach(second.Handle()));  // a later start replaces the first
  EXPECT_EQ(link.Peer(), second.Handle());
  EXPECT_FALSE(link.Attach(wrongTitle.Handle()));
  EXPECT_EQ(link.Peer(), second.Handle());

  second.Kill();
  EXPECT_FALSE(link.IsPeerWindow(second.Handle()));
  EXPECT_TRUE(link.IsPeerWindow(trader.Handle()));
}

// Two programs' views of the block: what the reader copies out is always one
// whole command, never a mix of two writes.
TEST_F(TradeLinkTest, AReaderNeverCopiesAHalfWrittenCommand) {
  CTradeLink writer(kTradeMainTitle), reader(kQuoteMainTitle);
  writer.Open();
  reader.Open();
  ASSERT_TRUE(writer.HasSharedMemory());
  ASSERT_TRUE(reader.HasSharedMemory());
  const WString commands[] = {u"Entrust|1|" + Repeat(u'铜', 240) + u"|B|0", u"Entrust|2|al0805|C|17890"};
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  int lastWritten = -1;
  std::thread writes([&] {
    // Until the reader has copied often enough to have met writes under way
    // (bounded either way).
    for (int i = 0; i < 400000 && (reads.load() < 3000 || i < 20000); ++i) {
      size_t bytes = 0;
      writer.WriteCommand(commands[i % 2], bytes);
      lastWritten = i % 2;
    }
    done = true;
  });
  int mixed = 0;
  WString last;
  while (!done.load()) {
    last = reader.ReadCommand();
    ++reads;
    if (!last.empty() && last != commands[0] && last != commands[1]) ++mixed;
  }
  writes.join();
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
  ASSERT_GE(lastWritten, 0);
  EXPECT_EQ(reader.ReadCommand(), commands[lastWritten]);  // the later command stays
  writer.Close();
  reader.Close();
  reader.Close();
  EXPECT_EQ(reader.ReadCommand(), u"");
  size_t bytes = 1;
  EXPECT_FALSE(writer.WriteCommand(u"Entrust|1|cu0805|B|0", bytes));
  EXPECT_EQ(bytes, 0u);
}

// A third program of the session cuts the block's file in a loop, without
// its lock: each side loses at most the command a cut overlaps, never the
// program (a page of a mapping past the file's end would be a SIGBUS), and
// once it stops the next command goes through whole.
TEST_F(TradeLinkTest, ABlockCutInALoopCostsCommandsNotThePrograms) {
  CTradeLink writer(kTradeMainTitle), reader(kQuoteMainTitle);
  writer.Open();
  reader.Open();
  ASSERT_TRUE(writer.HasSharedMemory());
  ASSERT_TRUE(reader.HasSharedMemory());
  const std::string file = std::string(std::getenv("DEVICE_SESSION_DIR")) + "/shm-ProcessShareMem";
  const WString command = u"Entrust|1|" + Repeat(u'铜', 200) + u"|B|0";
  std::atomic<bool> stop{false};
  std::thread cutter([&] {
    while (!stop.load()) ::truncate(file.c_str(), 0);
  });
  int whole = 0, mixed = 0;
  for (int i = 0; i < 3000; ++i) {
    size_t bytes = 0;
    writer.WriteCommand(command, bytes);
    const WString read = reader.ReadCommand();
    if (read == command) ++whole;
    // A cut shows as a shorter command or an empty one; it never adds.
    if (read.size() > command.size() || read != command.substr(0, read.size())) ++mixed;
  }
  stop = true;
  cutter.join();
  EXPECT_EQ(mixed, 0) << whole << " whole of 3000";
  size_t bytes = 0;
  ASSERT_TRUE(writer.WriteCommand(command, bytes));
  EXPECT_EQ(bytes, 2 * command.size());
  EXPECT_EQ(reader.ReadCommand(), command);
}

}  // namespace
