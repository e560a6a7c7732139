// The server list of "ServerInfo.xml" and its port texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/QuoteLoginDlg.h"

namespace {

namespace fs = std::filesystem;
using session::LoadServerList;
using session::ParsePortText;

// The cases show ParsePortText choosing its base from the prefix: "0x1F90" is read as hex (8080),
// "010" as octal (8), and a leading space is skipped; empty or non-numeric text gives 0.
TEST(ServerList, PortTextsTakeTheirBaseFromTheirPrefix) {
  struct Case {
    const char16_t* text;
    int port;
  } cases[] = {{u"8000", 8000}, {u"0x1F90", 8080}, {u"010", 8}, {u"", 0}, {u"port", 0}, {u" 7101", 7101}};
  for (const Case& c : cases) {
    EXPECT_EQ(ParsePortText(c.text), c.port) << platform::WideToUtf8(c.text);
  }
}

TEST(ServerList, ItemsKeepTheirOrderAndBrokenFilesGiveNoServers) {
  // The process id in the directory name keeps parallel runs from sharing one file.
  fs::path dir = fs::temp_directory_path() / ("vq-serverlist-" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto path = platform::Utf8ToWide((dir / "ServerInfo.xml").string());
  struct Case {
    const char* what;
    std::string xml;
    std::vector<std::string> entries;  // "name address port"
  } cases[] = {
      {"three sites",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Servers><Item Name=\"甲\"><Add>10.0.0.1</Add><Port>7101</Port>"
       "</Item><Item Name=\"乙\"><Add>10.0.0.2</Add><Port>0x1F90</Port></Item><Item Name=\"丙\"><Add>10.0.0.3</Add>"
       "<Port>010</Port></Item></Servers>",
       {"甲 10.0.0.1 7101", "乙 10.0.0.2 8080", "丙 10.0.0.3 8"}},
      {"any root name, item without port", "<List><Item Name=\"x\"><Add>1.2.3.4</Add></Item></List>", {"x 1.2.3.4 0"}},
      {"broken", "<List><Item Name=\"x\"><Add>1.2.3.4</Add>", {}},
      {"no items", "<List/>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case overwrites the same file, so each load sees only that case's XML.
    ASSERT_TRUE(platform::WriteFileAtomic(path, c.xml));
    std::vector<std::string> got;
    // Each entry is flattened to "name address port" so the whole list can be compared in order.
    for (const auto& e : LoadServerList(path)) {
      got.push_back(platform::WideToUtf8(e.name) + " " + platform::WideToUtf8(e.address) + " " +
                    std::to_string(e.port));
    }
    EXPECT_EQ(got, c.entries);
  }
  fs::remove_all(dir);
  // The directory is gone by now, so this load reads a missing file and must give no servers.
  EXPECT_TRUE(LoadServerList(path).empty());  // missing file
}

}  // namespace
