// "config.ini": reading and changing values by section and key, and the file
// written back whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "trading/IniFile.h"

namespace trading {
namespace {

// Gives each test its own empty temporary folder and the path of config.ini inside it. SetUp
// creates the folder and TearDown removes it.
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("vq_ini_" + std::to_string(::getpid()) + "_" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removing first clears whatever an earlier run with the same process id and test name left
    // behind. Each test then starts from an empty folder, and a missing config.ini really is
    // missing.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    folder = platform::Utf8ToWide(dir.string());
    // CIniFile is given only the folder and writes its config.ini there, as
    // WritesTheProgramFoldersFileWhateverWasLoaded shows. Read() checks this path, so the two must
    // name the same file.
    path = folder + u"\\config.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void Write(const std::string& bytes) { ASSERT_TRUE(platform::WriteFileAtomic(path, bytes)); }
  std::string Read() {
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes));
    return bytes;
  }
  std::filesystem::path dir;
  platform::WString folder, path;
};

// Every case starts from the bytes in before and writes one key of [server]. The file always comes
// back with CRLF after each line, even where the input used LF or ended without a line break.
TEST_F(IniFileTest, WritingAValueRewritesTheFile) {
  struct Case {
    const char* name;
    std::string before;
    const char16_t* key;
    const char16_t* value;
    std::string after;
  } cases[] = {
      {"empty file", "", u"IsSavePwd", u"1", "[server]\r\nIsSavePwd=1\r\n"},
      {"second key appended", "[server]\r\nIsSavePwd=1\r\n", u"SiteIndex", u"2",
       "[server]\r\nIsSavePwd=1\r\nSiteIndex=2\r\n"},
      {"existing key replaced in place", "[server]\r\nIsSavePwd=1\r\nSiteIndex=2\r\n", u"IsSavePwd", u"0",
       "[server]\r\nIsSavePwd=0\r\nSiteIndex=2\r\n"},
      {"inserted before the next section", "[server]\r\nIsSavePwd=1\r\n[other]\r\nx=1\r\n", u"SiteIndex", u"3",
       "[server]\r\nIsSavePwd=1\r\nSiteIndex=3\r\n[other]\r\nx=1\r\n"},
      {"a comment is no key", "[server]\r\n//SiteIndex=9\r\n", u"SiteIndex", u"1",
       "[server]\r\n//SiteIndex=9\r\nSiteIndex=1\r\n"},
      {"header as the last line", "[server]", u"IsSavePwd", u"1", "[server]\r\nIsSavePwd=1\r\n"},
      {"section of comments only", "[server]\n//note\n", u"IsSavePwd", u"1", "[server]\r\n//note\r\nIsSavePwd=1\r\n"},
      {"section missing", "[other]\r\nx=1\r\n", u"SiteIndex", u"4", "[other]\r\nx=1\r\n[server]\r\nSiteIndex=4\r\n"},
      {"long lines kept whole", "[server]\r\n//" + std::string(80, 'c') + "\r\nIsSavePwd=1\r\n", u"SiteIndex", u"5",
       "[server]\r\n//" + std::string(80, 'c') + "\r\nIsSavePwd=1\r\nSiteIndex=5\r\n"},
      {"hand-written text stays GBK", "[server]\r\n//\xd6\xd0\xce\xc4\r\n", u"SiteIndex", u"6",
       "[server]\r\n//\xd6\xd0\xce\xc4\r\nSiteIndex=6\r\n"},
  };
  // The file is overwritten and a new CIniFile loads it for every case, so no case depends on the
  // one before it.
  for (const auto& c : cases) {
    Write(c.before);
    CIniFile ini(folder);
    ASSERT_EQ(ini.Load(path), 1) << c.name;
    // The last argument 0 lets WriteValue add a missing key or section;
    // NoCreateOnlyChangesWhatExists shows 1 forbidding that. In the case inserted before the next
    // section, SiteIndex=3 lands after IsSavePwd=1 and before [other].
    EXPECT_EQ(ini.WriteValue(u"server", c.key, c.value, 0), 1) << c.name;
    EXPECT_EQ(Read(), c.after) << c.name;
  }
}

TEST_F(IniFileTest, FindingAndReadingKeys) {
  struct Case {
    const char* name;
    std::string file;
    const char16_t* key;
    int line;               // FindKeyLine
    const char16_t* value;  // nullptr: GetValue finds nothing
  } cases[] = {
      {"key in its section", "[server]\r\nIsSavePwd=1\r\nSiteIndex=3\r\n", u"SiteIndex", 3, u"3"},
      {"a longer key holding the text matches first", "[server]\r\nSiteIndexOld=5\r\nSiteIndex=2\r\n", u"SiteIndex", 2,
       u"5"},
      {"key only in the next section", "[server]\r\nIsSavePwd=1\r\n[other]\r\nSiteIndex=4\r\n", u"SiteIndex", -2,
       nullptr},
      {"section runs to the end", "[server]\r\nIsSavePwd=1\r\n", u"SiteIndex", -1, nullptr},
      {"no such section", "[other]\r\nSiteIndex=1\r\n", u"SiteIndex", -1, nullptr},
      {"no lines", "", u"SiteIndex", -1, nullptr},
      {"blanks around '=' split the line", "[server]\r\nIsSavePwd = 1\r\n", u"IsSavePwd", 2, u"IsSavePwd"},
      {"a line without '=' is its own value", "[server]\r\nSiteIndex\r\n", u"SiteIndex", 2, u"SiteIndex"},
  };
  for (const auto& c : cases) {
    Write(c.file);
    CIniFile ini(folder);
    ASSERT_EQ(ini.Load(path), 1) << c.name;
    EXPECT_EQ(ini.FindKeyLine(u"server", c.key), c.line) << c.name;
    platform::WString value = u"unchanged";
    EXPECT_EQ(ini.GetValue(u"server", c.key, value), c.value ? 1 : 0) << c.name;
    EXPECT_EQ(value, c.value ? c.value : u"unchanged") << c.name;
  }
}

// Without a file, Load gives 0 and the read and SetValue fail. WriteValue still reports 1, yet it
// creates no file.
TEST_F(IniFileTest, MissingFileIsNeitherReadNorEmptied) {
  CIniFile ini(folder);
  EXPECT_EQ(ini.Load(path), 0);
  platform::WString value = u"unchanged";
  EXPECT_EQ(ini.GetValue(u"server", u"SiteIndex", value), 0);
  EXPECT_EQ(value, u"unchanged");
  EXPECT_EQ(ini.SetValue(u"server", u"SiteIndex", u"1", 0), 0);
  EXPECT_EQ(ini.WriteValue(u"server", u"SiteIndex", u"1", 0), 1);
  EXPECT_FALSE(platform::FileExists(path));
}

// The flag 1 stops SetValue from adding anything. An absent key or an absent section gives 0 and
// leaves the lines alone, while an existing key is changed. Lines() holds the lines without their
// line ends.
TEST_F(IniFileTest, NoCreateOnlyChangesWhatExists) {
  Write("[server]\r\nIsSavePwd=1\r\n");
  CIniFile ini(folder);
  ASSERT_EQ(ini.Load(path), 1);
  EXPECT_EQ(ini.SetValue(u"server", u"SiteIndex", u"1", 1), 0);
  EXPECT_EQ(ini.SetValue(u"other", u"x", u"1", 1), 0);
  EXPECT_EQ(ini.SetIntValue(u"server", u"IsSavePwd", 0, 1), 1);
  EXPECT_EQ(ini.Lines(), (std::vector<platform::WString>{u"[server]", u"IsSavePwd=0"}));

  Write("");
  CIniFile empty(folder);
  ASSERT_EQ(empty.Load(path), 1);
  EXPECT_EQ(empty.SetValue(u"server", u"SiteIndex", u"1", 1), 0);
  EXPECT_TRUE(empty.Lines().empty());
}

TEST_F(IniFileTest, WritesTheProgramFoldersFileWhateverWasLoaded) {
  platform::WString other = folder + u"\\elsewhere.ini";
  ASSERT_TRUE(platform::WriteFileAtomic(other, "[server]\r\nSiteIndex=1\r\n"));
  CIniFile ini(folder);
  ASSERT_EQ(ini.Load(other), 1);
  ini.WriteValue(u"server", u"SiteIndex", u"2", 0);
  EXPECT_EQ(Read(), "[server]\r\nSiteIndex=2\r\n");
  std::string untouched;
  ASSERT_TRUE(platform::ReadWholeFile(other, untouched));
  EXPECT_EQ(untouched, "[server]\r\nSiteIndex=1\r\n");
}

}  // namespace
}  // namespace trading
