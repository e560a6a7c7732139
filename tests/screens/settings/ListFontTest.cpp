// "Font.dat" and the font dialog's arithmetic and choices, without a server.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>

#include "platform/base/Bytes.h"
#include "platform/gfx/Font.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "screens/CMain.h"
#include "screens/CSetFontDialog.h"
#include "screens/ListFont.h"
#include "tests/screens/main/TestFolder.h"

namespace {

using screens::LogFontRecord;
using screenstest::TestFolder;

// A description with every byte set to something other than the default, so
// that a field written by mistake shows.
LogFontRecord Busy(int32_t height, const char16_t* face) {
  LogFontRecord r;
  for (size_t i = 0; i < LogFontRecord::kSize; ++i) r.bytes[i] = static_cast<uint8_t>(0x11 + i);
  r.SetHeight(height);
  r.SetFaceName(face);
  return r;
}

std::string Bytes(const LogFontRecord& r) {
  return std::string(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
}

TEST(FontFile, DefaultIsMinusNinePointsMsShellDlgWithCharacterSet238) {
  const LogFontRecord d = LogFontRecord::Default(96);
  EXPECT_EQ(d.Height(), -12);
  EXPECT_EQ(d.Weight(), 400);
  EXPECT_EQ(d.CharSet(), 238);
  EXPECT_EQ(d.FaceName(), u"MS Shell Dlg");
  for (size_t i = 4; i < 28; ++i) {    // the fields between the height and the face at 28
    if (i >= 16 && i <= 19) continue;  // the weight
    EXPECT_EQ(d.bytes[i], i == 23 ? 238 : 0) << i;
  }
  EXPECT_EQ(LogFontRecord::Default(120).Height(), -15);
}

TEST(FontFile, ReadKeepsTheFirst92BytesOfADrawableFontAndFallsBackOtherwise) {
  const std::string good = Bytes(Busy(-16, u"宋体"));
  std::string noZero = good;
  for (size_t i = 0; i < 32; ++i) platform::PutU16(noZero.data() + 28 + 2 * i, u'A' + (i % 26));
  auto withHeight = [&](int32_t h) {
    std::string s = good;
    platform::PutI32(s.data(), h);
    return s;
  };
  struct Case {
    const char* name;
    std::string file;
    bool kept;  // the first 92 bytes, else the default
  } cases[] = {
      {"empty", "", false},
      {"91 bytes", good.substr(0, 91), false},
      {"92 bytes", good, true},
      {"longer: the first 92 count", good + std::string(100, '\x7f'), true},
      {"face without a zero", noZero, true},
      {"height 0", withHeight(0), false},
      {"height 100", withHeight(100), true},
      {"height -100", withHeight(-100), true},
      {"height 1", withHeight(1), true},
      {"height 101", withHeight(101), false},
      {"height -101", withHeight(-101), false},
      {"most negative height", withHeight(INT32_MIN), false},
      {"largest height", withHeight(INT32_MAX), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LogFontRecord r = screens::ReadFontRecord(c.file, 96);
    if (c.kept) {
      EXPECT_EQ(Bytes(r), c.file.substr(0, 92));
      EXPECT_GE(screens::PointSizeOf(r.Height(), 96), 1);
    } else {
      EXPECT_EQ(r, LogFontRecord::Default(96));
    }
  }
  // A face that fills its field is read up to the field's end, never beyond.
  const LogFontRecord full = screens::ReadFontRecord(noZero + "XYZW", 96);
  EXPECT_EQ(full.FaceName(), u"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF");
  EXPECT_EQ(full.Spec().face.size(), 32u);
}

// The list font is upright unless its description asks for italic: the
// face lookup takes a family's slanted face only then.
TEST(FontFile, ItalicIsDrawnOnlyWhenTheDescriptionAsksForIt) {
  LogFontRecord r = LogFontRecord::Default(96);
  EXPECT_FALSE(r.Spec().italic);
  r.bytes[20] = 1;  // the italic flag, after the four bytes of the weight at 16
  EXPECT_TRUE(r.Spec().italic);
}

TEST(FontFile, FaceNamesAreCutTo31SoTheFieldKeepsItsZero) {
  struct Case {
    std::u16string face;
    std::u16string stored;
  } cases[] = {
      {u"", u""},
      {u"Tahoma", u"Tahoma"},
      {std::u16string(31, u'x'), std::u16string(31, u'x')},
      {std::u16string(32, u'y'), std::u16string(31, u'y')},
      {std::u16string(80, u'字'), std::u16string(31, u'字')},
  };
  for (const Case& c : cases) {
    LogFontRecord r = Busy(-12, u"a face that was longer before");
    const LogFontRecord before = r;
    r.SetFaceName(c.face);
    EXPECT_EQ(r.FaceName(), c.stored);
    EXPECT_EQ(platform::GetU16(r.bytes.data() + 90), 0) << "the last unit stays zero";
    EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.begin() + 28, before.bytes.begin())) << "other fields unchanged";
  }
}

TEST(FontFile, PointSizesRoundUpAndSizesGiveCellHeights) {
  struct Size {
    int32_t height;
    int points;
  } sizes[] = {{-12, 9}, {12, 9}, {16, 12}, {13, 10}, {-1, 1}, {100, 75}, {-100, 75}, {0, 0}, {101, 0}, {INT32_MIN, 0}};
  for (const Size& s : sizes) EXPECT_EQ(screens::PointSizeOf(s.height, 96), s.points) << s.height;
  const int32_t heights[] = {8, 9, 10, 12, 13, 14, 16, 17, 18, 20};
  for (int p = 6; p <= 15; ++p) EXPECT_EQ(screens::HeightOfPointSize(p, 96), heights[p - 6]) << p;
}

TEST(FontFile, LoadCreatesAMissingFileAndSaveWritesTheWhole92Bytes) {
  TestFolder dir;
  LogFontRecord r;
  screens::CMain::LoadFontFile(dir.File("Font.dat"), r);
  EXPECT_EQ(r, LogFontRecord::Default(96));
  ASSERT_TRUE(dir.Exists("Font.dat"));
  EXPECT_EQ(dir.Read("Font.dat"), "");

  // Every one of the 92 bytes goes back as it came, the unused fields too.
  // The file is replaced whole, never rewritten in place: a second name of
  // the old file keeps the old bytes, as the old font survives a crash.
  const LogFontRecord busy = Busy(17, u"Courier");
  dir.Write("Font.dat", "old");
  std::filesystem::create_hard_link(dir.Path() / "Font.dat", dir.Path() / "Font.old");
  ASSERT_TRUE(screens::CMain::SaveFontFile(dir.File("Font.dat"), busy));
  EXPECT_EQ(dir.Read("Font.dat"), Bytes(busy));
  EXPECT_EQ(dir.Read("Font.old"), "old");
  screens::CMain::LoadFontFile(dir.File("Font.dat"), r);
  EXPECT_EQ(r, busy);

  // An absurd height gives the default, and the file stays as it was.
  std::string absurd = Bytes(busy);
  platform::PutI32(absurd.data(), INT32_MIN);
  dir.Write("Font.dat", absurd);
  screens::CMain::LoadFontFile(dir.File("Font.dat"), r);
  EXPECT_EQ(r, LogFontRecord::Default(96));
  EXPECT_EQ(dir.Read("Font.dat"), absurd);
}

// The font dialog run in this process; `script` runs inside its loop.
class ScriptedFontDialog : public screens::CSetFontDialog {
 public:
  ScriptedFontDialog(const LogFontRecord& r, std::function<void(ScriptedFontDialog&)> script)
      : CSetFontDialog(r, nullptr), script_(std::move(script)) {}
  platform::ui::ComboBox& Families() { return *Item<platform::ui::ComboBox>(kFamilyCombo); }
  platform::ui::ComboBox& Sizes() { return *Item<platform::ui::ComboBox>(kSizeCombo); }
  LogFontRecord Edited() const {
    LogFontRecord r;
    GetLogFont(r);
    return r;
  }

 protected:
  bool OnInitDialog() override {
    CSetFontDialog::OnInitDialog();
    platform::ui::MessageQueue::Current()->PostTask([this] {
      script_(*this);
      EndDialog(platform::ui::IDOK);
    });
    return true;
  }

 private:
  std::function<void(ScriptedFontDialog&)> script_;
};

TEST(FontDialog, ListsFamiliesAndSizesAndShowsTheCurrentFont) {
  ScriptedFontDialog d(LogFontRecord::Default(96), [](ScriptedFontDialog& dlg) {
    const auto families = platform::EnumerateFontFamilies();
    ASSERT_EQ(dlg.Families().GetCount(), static_cast<int>(families.size()) + 1);
    EXPECT_EQ(dlg.Families().GetLBText(0), u"MS Shell Dlg");
    for (size_t i = 0; i < families.size(); ++i)
      EXPECT_EQ(dlg.Families().GetLBText(static_cast<int>(i) + 1), families[i]);
    EXPECT_EQ(dlg.Families().Text(), u"MS Shell Dlg");
    ASSERT_EQ(dlg.Sizes().GetCount(), 10);
    EXPECT_EQ(dlg.Sizes().GetLBText(0), u"6");
    EXPECT_EQ(dlg.Sizes().GetLBText(9), u"15");
    EXPECT_EQ(dlg.Sizes().Text(), u"9");
    EXPECT_EQ(dlg.GetDlgItemText(screens::CSetFontDialog::kPreview), u"Tarvo软件 Tarvo");
    EXPECT_EQ(dlg.GetDlgItem(screens::CSetFontDialog::kPreview)->GetFont().height, -12);
  });
  EXPECT_EQ(d.DoModal(), platform::ui::IDOK);

  // A face and a size that the lists do not have still show.
  ScriptedFontDialog other(Busy(31, u"No Such Face"), [](ScriptedFontDialog& dlg) {
    EXPECT_EQ(dlg.Families().Text(), u"No Such Face");
    EXPECT_EQ(dlg.Families().GetCurSel(), -1);
    EXPECT_EQ(dlg.Sizes().Text(), u"24");
  });
  EXPECT_EQ(other.DoModal(), platform::ui::IDOK);
}

TEST(FontDialog, ChoicesChangeOnlyHeightOrFaceAndRebuildThePreviewOnlyWhenTheyDiffer) {
  const LogFontRecord start = Busy(-12, u"MS Shell Dlg");
  ScriptedFontDialog d(start, [&](ScriptedFontDialog& dlg) {
    const int made = dlg.PreviewsMade();
    // The combo shows the new choice before it notifies, as the platform's does.
    auto choose = [](platform::ui::ComboBox& c, int i, void (screens::CSetFontDialog::*handler)(),
                     ScriptedFontDialog& owner) {
      c.SetCurSel(i);
      (owner.*handler)();
    };
    choose(dlg.Sizes(), 3, &screens::CSetFontDialog::OnSizeChange, dlg);       // "9": the size it has
    choose(dlg.Families(), 0, &screens::CSetFontDialog::OnFamilyChange, dlg);  // its own family
    EXPECT_EQ(dlg.PreviewsMade(), made);
    EXPECT_EQ(dlg.Edited(), start);

    choose(dlg.Sizes(), 6, &screens::CSetFontDialog::OnSizeChange, dlg);  // "12"
    EXPECT_EQ(dlg.Edited().Height(), 16);
    EXPECT_EQ(dlg.PreviewsMade(), made + 1);
    EXPECT_EQ(dlg.GetDlgItem(screens::CSetFontDialog::kPreview)->GetFont().height, 16);

    const std::u16string longName(40, u'L');
    dlg.Families().AddString(longName);
    choose(dlg.Families(), dlg.Families().GetCount() - 1, &screens::CSetFontDialog::OnFamilyChange, dlg);
    EXPECT_EQ(dlg.Edited().FaceName(), longName.substr(0, 31));
    EXPECT_EQ(dlg.PreviewsMade(), made + 2);
    EXPECT_EQ(dlg.GetDlgItem(screens::CSetFontDialog::kPreview)->GetFont().face, longName.substr(0, 31));

    // Nothing but the height and the face changed.
    const LogFontRecord edited = dlg.Edited();
    EXPECT_TRUE(std::equal(edited.bytes.begin() + 4, edited.bytes.begin() + 28, start.bytes.begin() + 4));
  });
  EXPECT_EQ(d.DoModal(), platform::ui::IDOK);
}

}  // namespace
