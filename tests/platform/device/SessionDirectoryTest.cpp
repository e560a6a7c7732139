/*
 * Checks that SessionDirectory makes the folder named by DEVICE_SESSION_DIR private (mode 0700),
 * puts that mode back when it has been loosened, and refuses a symbolic link or a plain file in
 * its place. It also checks that SessionFileName keeps its prefix, stays within 160 characters,
 * has no slash and gives each distinct name its own file.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "SessionTestSupport.h"
#include "platform/device/SessionDirectory.h"

namespace platform {
namespace {

using SessionDirectoryTest = testing::SessionTest;

TEST_F(SessionDirectoryTest, CreatedPrivateAndTightenedWhenLoose) {
  ::setenv("DEVICE_SESSION_DIR", (root_ + "/a/b/").c_str(), 1);
  std::string dir, error;
  ASSERT_TRUE(SessionDirectory(dir, &error)) << error;
  EXPECT_EQ(dir, root_ + "/a/b");
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Loosened to 0755 so that the next call must tighten it back to 0700.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  ASSERT_TRUE(SessionDirectory(dir, &error)) << error;
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SessionDirectoryTest, SymbolicLinkOrFileRefused) {
  std::string target = root_ + "/elsewhere";
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(target.c_str(), session_.c_str()), 0);
  std::string dir, error;
  EXPECT_FALSE(SessionDirectory(dir, &error));
  EXPECT_FALSE(error.empty());

  ::unlink(session_.c_str());
  FILE* f = std::fopen(session_.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_FALSE(SessionDirectory(dir, &error));
}

TEST(SessionFileNameTest, NamesStayDistinctAndSafe) {
  const std::string longA(300, 'a');
  // Differs from longA only in its last character, so both must stay apart even when cut to the
  // length limit.
  const std::string longB = std::string(299, 'a') + "b";
  const std::vector<std::string> names = {
      "ProcessShareMem", "processsharemem", "a/b", "a%2Fb", "../x", "中文", "", longA, longB};
  std::set<std::string> files;
  for (const auto& n : names) {
    std::string f = SessionFileName("shm-", n);
    EXPECT_EQ(f.rfind("shm-", 0), 0u) << n;
    EXPECT_LE(f.size(), 160u) << n;
    EXPECT_EQ(f.find('/'), std::string::npos) << n;
    EXPECT_NE(f, "shm-..") << n;
    files.insert(f);
  }
  // Equal sizes prove no two names collide, including names that differ only in case, or a slash
  // and its escaped form.
  EXPECT_EQ(files.size(), names.size());
  EXPECT_EQ(SessionFileName("shm-", "ProcessShareMem"), "shm-ProcessShareMem");
}

}  // namespace
}  // namespace platform
