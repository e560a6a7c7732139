/*
 * Checks how raw file bytes are decoded before XML parsing. The encoding is chosen from byte-order
 * marks, XML declarations, HTML charset meta tags or content sniffing, and the choice is reported
 * in a description string. XmlFiles writes each case into a per-test temporary directory, and
 * CXmlDocument::LoadFile reads it back. DecodeTextFile is also called directly on byte strings.
 * EncodingCodePage maps encoding names to code page numbers, or to 0 when a name is unknown.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/TextFileDecoder.h"
#include "session/XmlDocument.h"

namespace session {
namespace {

std::string Utf8(const platform::WString& w) {
  return platform::WideToUtf8(w);
}

// Writes each UTF-16 unit as two bytes in the chosen order. No byte-order mark is added.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string out;
  for (char16_t c : text) {
    char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

class XmlFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep directories of concurrent runs apart. TearDown removes the
    // whole directory.
    dir_ = std::filesystem::temp_directory_path() / ("vq_xmlfiles_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  platform::WString Write(const std::string& bytes) {
    // Each Write targets the same file name, so it replaces the previous case's contents.
    platform::WString path = platform::Utf8ToWide(dir_.string()) + u"\\ServerInfo.xml";
    EXPECT_TRUE(platform::WriteFileAtomic(path, bytes));
    return path;
  }
  std::filesystem::path dir_;
};

// The same server list in every supported encoding, with and without marks
// and declarations: the reader must give the same name each time.
TEST_F(XmlFiles, ServerListInEachEncoding) {
  const std::u16string_view body = u"<Root><Item Name=\"电信一\"><Add>1.2.3.4</Add></Item></Root>";
  const std::string gbkBody = platform::WideToGbkBytes(body);
  const std::string utf8Body = platform::WideToUtf8(body);
  struct Case {
    const char* what;
    std::string bytes;
    const char* description;
  } cases[] = {
      {"utf-8 with mark, declaring gbk", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"gb2312\"?>" + utf8Body,
       "UTF-8 BOM + length 100 to 94 wide chars "},
      {"utf-8 without mark or declaration", utf8Body, "UTF-8 length 61 to 55 wide chars "},
      {"utf-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + utf8Body, "UTF-8 length 99 to 93 wide chars "},
      {"gbk declared", "<?xml version=\"1.0\" encoding=\"gb2312\"?>" + gbkBody, "gb2312 length 97 to 94 wide chars "},
      {"gbk declared after blank lines and a comment",
       "\r\n\r\n<!-- servers -->\r\n<?xml version=\"1.0\" encoding=\"GBK\"?>" + gbkBody,
       "GBK length 116 to 113 wide chars "},
      {"utf-16le with mark", "\xFF\xFE" + Utf16(body, false), "UTF-16LE BOM + length 55 "},
      {"utf-16be with mark", "\xFE\xFF" + Utf16(body, true), "UTF-16BE BOM + length 55 endian swap "},
      {"utf-16le with mark and declaration",
       "\xFF\xFE" + Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", false) + Utf16(body, false),
       "UTF-16LE BOM + length 94 "},
      {"html page with charset",
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"/>"
       "</head></html>",
       "gb2312 length 95 to 95 wide chars "},
  };
  // In the first case the UTF-8 mark wins over the declared gb2312. A UTF-16 mark gives a length
  // in units with no conversion count.
  for (const auto& c : cases) {
    CXmlDocument doc;
    int ok = doc.LoadFile(Write(c.bytes));
    EXPECT_EQ(Utf8(doc.ResultText()), c.description) << c.what;
    // The HTML page has no Item element, so only its description is checked.
    if (std::string_view(c.what).starts_with("html")) continue;
    ASSERT_EQ(ok, 1) << c.what;
    ASSERT_EQ(doc.FindChild(u"Item"), 1) << c.what;
    doc.EnterChild();
    EXPECT_EQ(doc.GetAttribute(u"Name"), u"电信一") << c.what;
  }
}

TEST_F(XmlFiles, EncodingFoundOnlyWhereTheFileAllows) {
  const std::string gbkName = platform::WideToGbkBytes(u"电信");
  // GBK bytes read as UTF-8 do not decode.
  const platform::WString badUtf8 = platform::Utf8ToWide(gbkName);
  struct Case {
    const char* what;
    std::string bytes;
    platform::WString text;  // decoded document text
    const char* description;
  } cases[] = {
      // After the first element a declaration is not seen; the leading '<'
      // then means UTF-8 and the GBK bytes do not decode.
      {"declaration after the first element", "<r/><?xml encoding=\"gbk\"?>" + gbkName,
       u"<r/><?xml encoding=\"gbk\"?>" + badUtf8, "UTF-8 length 30 to 30 wide chars "},
      {"undeclared gbk behind '<'", "<r>" + gbkName + "</r>", u"<r>" + badUtf8 + u"</r>",
       "UTF-8 length 11 to 11 wide chars "},
      {"undeclared gbk text", "x" + platform::WideToGbkBytes(u"黄金"), u"x黄金",
       "ANSI length 5 (used UTF-8 detection) to 3 wide chars "},
      {"undeclared utf-8 text", "x\xE7\x94\xB5", u"x电", "UTF-8 length 4 (used UTF-8 detection) to 2 wide chars "},
      {"utf-16le without mark", Utf16(u"<r>a</r>", false), u"<r>a</r>",
       "UTF-8 length 16 (8 nulls removed) to 8 wide chars "},
      {"latin-1 declared", "<?xml version='1.0' encoding='ISO-8859-1'?><r>\xE9</r>",
       u"<?xml version='1.0' encoding='ISO-8859-1'?><r>é</r>", "ISO-8859-1 length 51 to 51 wide chars "},
      {"windows-1252 declared", "<?xml encoding='windows-1252'?><r>\x80</r>",
       u"<?xml encoding='windows-1252'?><r>€</r>", "windows-1252 length 39 to 39 wide chars "},
      {"ascii declared", "<?xml encoding=\"us-ascii\"?><r/>", u"<?xml encoding=\"us-ascii\"?><r/>",
       "us-ascii length 31 to 31 wide chars "},
      {"xml declaration without encoding ends the search",
       "<?xml version='1.0'?><?xml encoding='gbk'?><r>" + gbkName + "</r>",
       u"<?xml version='1.0'?><?xml encoding='gbk'?><r>" + badUtf8 + u"</r>", "UTF-8 length 54 to 54 wide chars "},
      {"unknown name means ANSI", "<?xml encoding='klingon'?><r>" + gbkName + "</r>",
       u"<?xml encoding='klingon'?><r>电信</r>", "klingon length 37 to 35 wide chars "},
      {"utf-32 declared", std::string("<?xml encoding=\"UTF-32\"?>") + std::string("A\x01\x01\x00", 4), u"???????",
       "UTF-32 length 29 (1 nulls removed) to 7 wide chars "},
  };
  for (const auto& c : cases) {
    platform::WString text, description;
    TextFileFlags flags;
    // DecodeTextFile fills text, flags and description. For UTF-16LE without a mark, 16 bytes lose
    // their 8 zero bytes and leave 8 characters. The unknown name 'klingon' is decoded as ANSI but
    // kept in the description.
    DecodeTextFile(c.bytes, text, flags, description);
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(Utf8(description), c.description) << c.what;
    EXPECT_TRUE(flags.read);
  }
}

// GB2312 and UTF-8 names match in any case. "UTF-32" maps but "utf-32" gives 0, so that match
// depends on case. "utf8" without a hyphen is unknown.
TEST(EncodingNames, MapToCodePages) {
  struct Case {
    const char* name;
    unsigned codePage;
  } cases[] = {
      {"GB2312", 936},
      {"Gb2312", 936},
      {"gbk", 936},
      {"utf-8", 65001},
      {"UTF-8", 65001},
      {"UTF-32", kCodePageUtf32},
      {"UTF-32LE", kCodePageUtf32},
      {"utf-32", 0},
      {"", 0},
      {"latin1", 28591},
      {"ISO_8859-1:1987", 28591},
      {"windows-1252", 1252},
      {"us-ascii", 20127},
      {"big5", 950},
      {"x-ebcdic-greek", 20423},
      {"utf8", 0},
      {"Unicode", 1200},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodingCodePage(c.name), c.codePage) << c.name;
  // Over-long names give 0, including a known name padded to 100 characters.
  EXPECT_EQ(EncodingCodePage(std::string(99, 'a')), 0u);
  EXPECT_EQ(EncodingCodePage("gbk" + std::string(97, ' ')), 0u);  // 100 characters: never a name
}

TEST_F(XmlFiles, EmptyAndMissingFiles) {
  CXmlDocument doc;
  // An empty file fails with 0, and its description ends in "Empty document".
  EXPECT_EQ(doc.LoadFile(Write("")), 0);
  EXPECT_EQ(Utf8(doc.ResultText()), "ANSI 0 length  Empty document");
  EXPECT_EQ(doc.LoadFile(platform::Utf8ToWide(dir_.string()) + u"\\missing.xml"), 0);
  // A missing file gives the system error text. After a failed load, FindChild finds nothing.
  EXPECT_EQ(Utf8(doc.ResultText()), "No such file or directory");
  EXPECT_EQ(doc.FindChild(), 0);

  // A broken file: the decoding line and then the parse error.
  EXPECT_EQ(doc.LoadFile(Write("<r><a></r>")), 0);
  // A decodable but malformed file reports the decoding line first, then the parse error.
  EXPECT_EQ(Utf8(doc.ResultText()),
            "UTF-8 length 10 to 10 wide chars  End tag 'r' at offset 6 does not match start tag 'a' at offset 3");
}

}  // namespace
}  // namespace session
