#include "platform/base/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/base/CodePage.h"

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

}  // namespace
}  // namespace platform
