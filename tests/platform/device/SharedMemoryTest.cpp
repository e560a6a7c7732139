#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "SessionTestSupport.h"
#include "platform/base/CodePage.h"
#include "platform/device/SharedMemory.h"

namespace platform {
namespace {

using SharedMemoryTest = testing::SessionTest;

void WriteUtf16(SharedMemory& shm, WStringView text) {
  std::vector<uint8_t> block(shm.Size());
  for (size_t i = 0; i < text.size(); ++i) {
    block[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    block[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  ASSERT_TRUE(shm.Write(block.data()));
}

std::vector<uint8_t> Content(const SharedMemory& shm) {
  std::vector<uint8_t> block(shm.Size());
  EXPECT_TRUE(shm.Read(block.data()));
  return block;
}

TEST_F(SharedMemoryTest, TwoProcessesShareTheBlockWhoeverCreatesIt) {
  // The other program creates the block and writes; this one joins and reads.
  testing::ChildProcess writer;
  StartHelper(writer, {"shm", "ProcessShareMem", "Entrust|1|cu0805|B|0"});
  ExpectLine(writer, "created=1");
  ExpectLine(writer, "found=");
  ExpectLine(writer, "ready");

  SharedMemory shm;
  std::string error;
  ASSERT_TRUE(shm.Open(u"ProcessShareMem", 512, &error)) << error;
  EXPECT_FALSE(shm.CreatedNew());
  ASSERT_EQ(shm.Size(), 512u);
  WString found;
  const std::vector<uint8_t> block = Content(shm);
  for (size_t i = 0; i < 512; i += 2) {
    char16_t c = static_cast<char16_t>(block[i] | (block[i + 1] << 8));
    if (!c) break;
    found += c;
  }
  EXPECT_EQ(found, u"Entrust|1|cu0805|B|0");

  // This program writes (Chinese text, UTF-16LE); a second reader sees it.
  WriteUtf16(shm, u"Entrust|2|铜|C|100");
  testing::ChildProcess reader;
  StartHelper(reader, {"shm", "ProcessShareMem", "-"});
  ExpectLine(reader, "created=0");
  ExpectLine(reader, "found=Entrust|2|铜|C|100");

  struct stat st {};
  ASSERT_EQ(::stat((session_ + "/shm-ProcessShareMem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  writer.CloseStdin();
  reader.CloseStdin();
  int status = 0;
  EXPECT_TRUE(writer.Wait(status));
  EXPECT_TRUE(reader.Wait(status));
}

TEST_F(SharedMemoryTest, StartsZeroedWhenNobodyHoldsItAndNamesAreSeparate) {
  {
    SharedMemory first;
    ASSERT_TRUE(first.Open(u"ProcessShareMem", 512));
    EXPECT_TRUE(first.CreatedNew());
    WriteUtf16(first, u"left over");
    SharedMemory other;
    ASSERT_TRUE(other.Open(u"OtherBlock", 512));
    EXPECT_EQ(Content(other), std::vector<uint8_t>(512));
  }
  // Every holder has gone (as after both programs ended or crashed): a new
  // opener gets a fresh zeroed block, like memory backed by the page file.
  SharedMemory again;
  ASSERT_TRUE(again.Open(u"ProcessShareMem", 512));
  EXPECT_TRUE(again.CreatedNew());
  EXPECT_EQ(Content(again), std::vector<uint8_t>(512));

  // A moved-from object is closed; closing twice is harmless.
  SharedMemory moved = std::move(again);
  EXPECT_FALSE(again.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  moved.Close();
  moved.Close();
  EXPECT_FALSE(moved.IsOpen());
}

TEST_F(SharedMemoryTest, ContentLockIsOneForEveryOpenerAndEndsWithItsHolder) {
  testing::ChildProcess holder;
  StartHelper(holder, {"shm", "ProcessShareMem", "-", "hold"});
  ExpectLine(holder, "created=1");
  ExpectLine(holder, "found=");
  ExpectLine(holder, "locked");
  ExpectLine(holder, "ready");

  SharedMemory shm, other;
  ASSERT_TRUE(shm.Open(u"ProcessShareMem", 512));
  ASSERT_TRUE(other.Open(u"OtherBlock", 512));
  FileLock lock;
  bool busy = false;
  EXPECT_FALSE(shm.TryLockContent(lock, busy));
  EXPECT_TRUE(busy);
  EXPECT_TRUE(other.TryLockContent(lock, busy)) << "each name has a lock of its own";
  lock.Release();

  // The holder ends: its lock goes with it.
  holder.CloseStdin();
  int status = 0;
  ASSERT_TRUE(holder.Wait(status));
  EXPECT_TRUE(shm.TryLockContent(lock, busy));
  // A second opener in this process is a separate holder too.
  SharedMemory again;
  ASSERT_TRUE(again.Open(u"ProcessShareMem", 512));
  FileLock second;
  EXPECT_FALSE(again.TryLockContent(second, busy));
  EXPECT_TRUE(busy);
  lock.Release();
  EXPECT_TRUE(again.LockContent(second));

  SharedMemory closed;
  EXPECT_FALSE(closed.LockContent(second));
  EXPECT_FALSE(second.Held());
}

TEST_F(SharedMemoryTest, AFileCutShortByAnotherProgramIsRestoredBeforeTheBlockIsTouched) {
  SharedMemory shm;
  ASSERT_TRUE(shm.Open(u"ProcessShareMem", 512));
  const std::string file = session_ + "/shm-ProcessShareMem";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 512);
  // Allocated at once, so that a full disk fails the opening rather than a
  // later write through the mapping.
  EXPECT_GE(st.st_blocks * 512, 512);
  for (bool tryOnly : {false, true}) {
    WriteUtf16(shm, u"Entrust|1|al0805|B|0");
    // A third program of the session cuts the file.
    ASSERT_EQ(::truncate(file.c_str(), 0), 0);
    FileLock lock;
    bool busy = false;
    ASSERT_TRUE(tryOnly ? shm.TryLockContent(lock, busy) : shm.LockContent(lock)) << tryOnly;
    EXPECT_EQ(Content(shm), std::vector<uint8_t>(512));
    WriteUtf16(shm, u"Entrust|1|al0806|C|0");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 512) << tryOnly;
  }
}

TEST_F(SharedMemoryTest, AStoppedHolderOfTheContentLockDelaysOthersOnlyBriefly) {
  SharedMemory shm;
  ASSERT_TRUE(shm.Open(u"ProcessShareMem", 512));
  testing::ChildProcess holder;
  HoldStopped(holder, session_ + "/shmlock-ProcessShareMem");
  FileLock lock;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(shm.LockContent(lock));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(lock.Held());
  EXPECT_GE(waited, FileLock::kDefaultWait - std::chrono::milliseconds(50));
  EXPECT_LT(waited, FileLock::kDefaultWait + std::chrono::seconds(3));
  // Once the holder is gone the lock is there again.
  holder.Kill();
  EXPECT_TRUE(shm.LockContent(lock));
}

TEST_F(SharedMemoryTest, FailsCleanlyWithoutSessionDirectory) {
  std::string blocker = root_ + "/file";
  FILE* f = std::fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ::setenv("DEVICE_SESSION_DIR", (blocker + "/session").c_str(), 1);
  SharedMemory shm;
  std::string error;
  EXPECT_FALSE(shm.Open(u"ProcessShareMem", 512, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(shm.IsOpen());
  std::vector<uint8_t> block(512);
  EXPECT_FALSE(shm.Read(block.data()));
  EXPECT_FALSE(shm.Write(block.data()));
}

}  // namespace
}  // namespace platform
