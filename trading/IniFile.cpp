/*
 * Keeps config.ini as a list of whitespace-separated tokens, edits them in memory and writes the
 * whole list back. Load fills the tokens and sets the loaded flag. FindSection and FindKeyLine
 * find positions by substring; GetValue and SetValue build on them, and WriteValue saves after
 * SetValue.
 */
#include "trading/IniFile.h"

#include <string>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"

namespace trading {

namespace {

bool Contains(WStringView text, WStringView part) {
  return text.find(part) != WStringView::npos;
}
bool IsComment(WStringView line) {
  return Contains(line, u"//");
}
bool IsAnyHeader(WStringView line) {
  return Contains(line, u"[");
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

WString KeyLine(WStringView key, WStringView value) {
  return WString(key) + u"=" + WString(value);
}

}  // namespace

CIniFile::CIniFile() : folder(platform::ProgramFolder()) {}
CIniFile::CIniFile(WStringView programFolder) : folder(programFolder) {}

int CIniFile::Load(WStringView path) {
  lines.clear();
  std::string bytes;
  // GetValue, SetValue and WriteValue check this flag, so a file that was never read is not
  // rewritten.
  loaded = platform::ReadWholeFile(path, bytes);
  if (!loaded) return 0;
  // Tokens of any length are kept whole.
  size_t i = 0;
  while (i < bytes.size()) {
    while (i < bytes.size() && IsBlank(bytes[i])) ++i;
    size_t start = i;
    while (i < bytes.size() && !IsBlank(bytes[i])) ++i;
    // "SiteIndex = 2" therefore becomes three entries: "SiteIndex", "=" and "2".
    if (i > start)
      lines.push_back(platform::MultiByteToWide(platform::kCpAnsi, std::string_view(bytes).substr(start, i - start)));
  }
  return 1;
}

size_t CIniFile::FindSection(WStringView section) const {
  for (size_t i = 0; i < lines.size(); ++i)
    if (IsAnyHeader(lines[i]) && Contains(lines[i], section)) return i;
  return lines.size();
}

int CIniFile::FindKeyLine(WStringView section, WStringView key) const {
  if (lines.empty()) return -1;
  size_t header = FindSection(section);
  // A missing section gives header == lines.size(), so the loop does not run and the result is -1.
  for (size_t i = header + 1; i < lines.size(); ++i) {
    if (IsComment(lines[i])) continue;
    // The key test comes before the header test, so a header containing the key text is returned
    // as the key's line.
    if (Contains(lines[i], key)) return static_cast<int>(i + 1);
    if (IsAnyHeader(lines[i])) return -2;
  }
  return -1;
}

int CIniFile::GetValue(WStringView section, WStringView key, WString& value) const {
  if (!loaded) return 0;
  int pos = FindKeyLine(section, key);
  if (pos < 1) return 0;
  const WString& line = lines[static_cast<size_t>(pos - 1)];
  size_t eq = line.find(u'=');
  value = eq == WString::npos ? line : line.substr(eq + 1);
  return 1;
}

int CIniFile::SetValue(WStringView section, WStringView key, WStringView value, int noCreate) {
  if (!loaded) return 0;
  size_t header = FindSection(section);
  if (header == lines.size()) {
    if (noCreate) return 0;
    lines.push_back(u"[" + WString(section) + u"]");
    lines.push_back(KeyLine(key, value));
    return 1;
  }
  size_t end = header + 1;
  for (; end < lines.size(); ++end) {
    if (IsComment(lines[end])) continue;
    if (Contains(lines[end], key)) {
      lines[end] = KeyLine(key, value);
      return 1;
    }
    if (IsAnyHeader(lines[end])) break;
  }
  if (noCreate) return 0;
  // Inserted before the next header and after any comment lines at the section's end, or at the
  // end of the list.
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), KeyLine(key, value));
  return 1;
}

int CIniFile::SetIntValue(WStringView section, WStringView key, int value, int noCreate) {
  std::string digits = std::to_string(value);
  // to_string yields only ASCII digits and a minus sign, so widening each char keeps the text.
  return SetValue(section, key, WString(digits.begin(), digits.end()), noCreate);
}

int CIniFile::WriteValue(WStringView section, WStringView key, WStringView value, int noCreate) {
  // Its result is not checked: with noCreate the file is still rewritten when loaded. The target
  // is the folder's config.ini, not the path given to Load.
  SetValue(section, key, value, noCreate);
  if (!loaded) return 1;
  std::string bytes;
  for (const auto& line : lines) {
    bytes += platform::WideToMultiByte(platform::kCpAnsi, line);
    bytes += "\r\n";
  }
  // Replaced whole in one step, so a crash never leaves a half-written file.
  platform::WriteFileAtomic(folder + u"\\config.ini", bytes);
  return 1;
}

}  // namespace trading
