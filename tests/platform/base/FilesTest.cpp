#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/base/CodePage.h"
#include "platform/base/File.h"
#include "platform/base/Files.h"
#include "platform/base/Time.h"

namespace platform {
namespace {

TEST(Files, AtomicWriteReplacesWholeContentThroughBackslashPath) {
  auto dir = std::filesystem::temp_directory_path() / ("vq_files_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  WString path = Utf8ToWide(dir.string()) + u"\\HQInfo.dat";

  std::string out;
  EXPECT_FALSE(ReadWholeFile(path, out));
  ASSERT_TRUE(WriteFileAtomic(path, std::string("long old content")));
  ASSERT_TRUE(WriteFileAtomic(path, std::string("new\0x", 5)));
  ASSERT_TRUE(ReadWholeFile(path, out));
  EXPECT_EQ(out, std::string("new\0x", 5));
  EXPECT_TRUE(FileExists(path));
  // No temporary file is left behind.
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1u);
  std::filesystem::remove_all(dir);
}

TEST(Files, ProgramFolderHasNoTrailingSeparator) {
  ::unsetenv("DEVICE_PROGRAM_FOLDER");
  WString folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), u'/');
  ::setenv("DEVICE_PROGRAM_FOLDER", "/tmp/app/", 1);
  EXPECT_EQ(ProgramFolder(), u"/tmp/app");
  ::unsetenv("DEVICE_PROGRAM_FOLDER");
}

class FilesInFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vqfiles-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    folder_ = Utf8ToWide(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string root_;
  WString folder_;
};

TEST_F(FilesInFolder, FoldersAndEmptyFilesCreatedOnlyWhenMissing) {
  ASSERT_TRUE(CreateFolder(folder_ + u"\\CodeList\\sub"));
  EXPECT_TRUE(CreateFolder(folder_ + u"\\CodeList"));  // existing folder left alone
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/CodeList/sub"));

  const WString file = folder_ + u"\\CodeList\\SelfSelectCode.dat";
  ASSERT_TRUE(EnsureFileExists(file));
  uint64_t size = 99;
  ASSERT_TRUE(GetFileSize(file, size));
  EXPECT_EQ(size, 0u);
  ASSERT_TRUE(WriteFileAtomic(file, "abc"));
  ASSERT_TRUE(EnsureFileExists(file));  // content kept
  ASSERT_TRUE(GetFileSize(file, size));
  EXPECT_EQ(size, 3u);

  EXPECT_FALSE(EnsureFileExists(folder_ + u"\\CodeList"));  // a folder is no file
  EXPECT_FALSE(GetFileSize(folder_ + u"\\missing", size));
  EXPECT_FALSE(CreateFolder(file + u"\\below-a-file"));
}

TEST_F(FilesInFolder, ModificationTimeReadsInDeviceLocalTime) {
  const WString file = folder_ + u"\\code.txt";
  ASSERT_TRUE(EnsureFileExists(file));
  // 2008-07-14 23:30 UTC is already the 15th in China (bias -480).
  timespec times[2] = {{1216078200, 0}, {1216078200, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root_ + "/code.txt").c_str(), times, 0), 0);
  int64_t mtime = 0;
  ASSERT_TRUE(GetFileModifiedTime(file, mtime));
  EXPECT_EQ(mtime, 1216078200);
  SetTimeZoneBiasForTests(-480);
  LocalTime local = UtcToLocal(mtime);
  SetTimeZoneBiasForTests(std::nullopt);
  EXPECT_EQ(local.month, 7);
  EXPECT_EQ(local.day, 15);
  EXPECT_FALSE(GetFileModifiedTime(folder_ + u"\\none", mtime));
}

TEST_F(FilesInFolder, AtomicRewriteKeepsAPrivateFilePrivate) {
  const std::string path = root_ + "/WeP.dat";
  ASSERT_TRUE(WriteFileAtomic(Utf8ToWide(path), "old"));
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(WriteFileAtomic(Utf8ToWide(path), "new"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A file written private from the start is private, and stays so when a
  // later write asks for more.
  const std::string own = root_ + "/windows";
  ASSERT_TRUE(WriteNativeFileAtomic(own, "first", 0600));
  ASSERT_TRUE(WriteNativeFileAtomic(own, "second", 0644));
  ASSERT_EQ(::stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string back;
  ASSERT_TRUE(ReadWholeFile(Utf8ToWide(own), back));
  EXPECT_EQ(back, "second");
}

// A process killed in the middle of a save leaves the old content and no
// temporary file; where temporary files need a name from the start, the one
// left behind is removed by the next save of that file.
int g_savePipe = -1;

void SignalAndWait() {
  char c = 'x';
  if (::write(g_savePipe, &c, 1) != 1) ::_exit(3);
  for (;;) ::pause();
}

TEST_F(FilesInFolder, SaveKilledHalfwayLeavesTheOldFileAndNoLeftovers) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
    const std::string path = root_ + "/CodeTableV2.dat";
    ASSERT_TRUE(WriteNativeFileAtomic(path, "old content"));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      g_savePipe = fds[1];
      SetUnnamedTempFilesForTests(unnamed);
      SetAtomicWriteHookForTests(SignalAndWait);
      WriteNativeFileAtomic(path, std::string(4 << 20, 'n'));
      ::_exit(2);  // the hook never returns
    }
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    const bool reached = ::poll(&p, 1, 30000) == 1 && ::read(fds[0], &c, 1) == 1;
    ::close(fds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(reached) << "the save never reached its last step";
    ASSERT_TRUE(WIFSIGNALED(status));

    auto names = [&] {
      std::set<std::string> out;
      for (auto& e : std::filesystem::directory_iterator(root_)) out.insert(e.path().filename().string());
      return out;
    };
    std::string back;
    ASSERT_TRUE(ReadWholeFile(Utf8ToWide(path), back));
    EXPECT_EQ(back, "old content");
    if (unnamed) {
      EXPECT_EQ(names(), std::set<std::string>{"CodeTableV2.dat"});
    }

    // The next save, through whichever kind of temporary file, cleans up;
    // a file of another name is left alone.
    ASSERT_TRUE(WriteNativeFileAtomic(root_ + "/CodeTableV2.dat.tmp", "not ours"));
    ASSERT_TRUE(WriteNativeFileAtomic(path, "new content"));
    EXPECT_EQ(names(), (std::set<std::string>{"CodeTableV2.dat", "CodeTableV2.dat.tmp"}));
    ASSERT_TRUE(ReadWholeFile(Utf8ToWide(path), back));
    EXPECT_EQ(back, "new content");
    std::filesystem::remove(root_ + "/CodeTableV2.dat.tmp");
  }
}

// A leftover of a process that still runs may be its save in progress: it
// stays. Writing without unnamed files works the same as with them.
TEST_F(FilesInFolder, NamedTemporaryFilesOfRunningProcessesAreKept) {
  const std::string path = root_ + "/HQInfo.dat";
  const std::string live = path + ".tmp." + std::to_string(::getppid()) + ".7";
  ASSERT_TRUE(WriteNativeFileAtomic(live, "someone else's save"));
  SetUnnamedTempFilesForTests(false);
  EXPECT_TRUE(WriteNativeFileAtomic(path, "named"));
  SetUnnamedTempFilesForTests(true);
  EXPECT_TRUE(std::filesystem::exists(live));
  std::string back;
  ASSERT_TRUE(ReadWholeFile(Utf8ToWide(path), back));
  EXPECT_EQ(back, "named");
}

TEST_F(FilesInFolder, PrivateFileIsOwnerOnlyWhateverItWasBefore) {
  const std::string path = root_ + "/HQInfo.dat";
  ASSERT_TRUE(WritePrivateFileAtomic(Utf8ToWide(path), "first"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);  // as an earlier version left it
  ASSERT_TRUE(WritePrivateFileAtomic(Utf8ToWide(path), "second"));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The descriptor helpers read from the position to the end and write every
// byte, across the read buffer's size.
TEST_F(FilesInFolder, DescriptorReadToEndAndWriteAll) {
  const std::string path = root_ + "/messages";
  std::string big(200000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(WriteAll(fd, big.data(), big.size()));
  EXPECT_TRUE(WriteAll(fd, "", 0));
  ASSERT_EQ(::lseek(fd, 3, SEEK_SET), 3);
  std::string out = "kept:";
  EXPECT_TRUE(ReadToEnd(fd, out));
  EXPECT_EQ(out, "kept:" + big.substr(3));
  EXPECT_TRUE(ReadToEnd(fd, out));  // at the end: nothing more, no failure
  EXPECT_EQ(out.size(), 5 + big.size() - 3);
  ::close(fd);
  // A descriptor that cannot do it reports the failure.
  EXPECT_FALSE(ReadToEnd(-1, out));
  EXPECT_FALSE(WriteAll(-1, "x", 1));
}

TEST_F(FilesInFolder, OpenModesCreateKeepOrEmpty) {
  const WString path = folder_ + u"\\tick.dat";
  File f;
  EXPECT_FALSE(f.Open(path, File::Mode::Read));
  EXPECT_FALSE(f.Open(path, File::Mode::ReadWrite));
  EXPECT_FALSE(FileExists(path));

  ASSERT_TRUE(f.Open(path, File::Mode::OpenAlways));
  ASSERT_TRUE(f.Write("0123456789", 10));
  f.Close();

  struct Case {
    File::Mode mode;
    uint64_t sizeAfterOpen;
  } cases[] = {
      {File::Mode::Read, 10}, {File::Mode::ReadWrite, 10}, {File::Mode::OpenAlways, 10}, {File::Mode::CreateAlways, 0}};
  for (const auto& c : cases) {  // in this order: only the last one empties the file
    ASSERT_TRUE(f.Open(path, c.mode));
    uint64_t size = 0;
    ASSERT_TRUE(f.Size(size));
    EXPECT_EQ(size, c.sizeAfterOpen) << static_cast<int>(c.mode);
    f.Close();
  }

  // Record access: seek, exact reads that stop at the end, truncation.
  ASSERT_TRUE(f.Open(path, File::Mode::ReadWrite));
  ASSERT_TRUE(f.Write("abcdefgh", 8));
  ASSERT_TRUE(f.Seek(2));
  char buf[8] = {};
  ASSERT_TRUE(f.ReadExact(buf, 4));
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_FALSE(f.ReadExact(buf, 4));  // only 2 bytes left
  EXPECT_FALSE(f.Seek(-1));
  ASSERT_TRUE(f.Truncate(3));
  uint64_t size = 0;
  ASSERT_TRUE(f.Size(size));
  EXPECT_EQ(size, 3u);
  File moved = std::move(f);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_EQ(f.Read(buf, 1), -1);

  EXPECT_FALSE(f.Open(folder_, File::Mode::Read));  // a folder is no file
}

}  // namespace
}  // namespace platform
