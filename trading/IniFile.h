#pragma once
// "config.ini" of the trading client: a list of lines with sections
// ("[server]") and values ("SiteIndex=2"), read whole, changed in memory and
// written back whole.
//
// The file is split at white space on reading, so every run of characters
// without blanks counts as one line. Section headers and keys are found by
// substring search, and lines holding "//" are comments that never count as
// a key.
#include <vector>

#include "platform/base/Strings.h"

namespace trading {

using platform::WString;
using platform::WStringView;

class CIniFile {
 public:
  // WriteValue rewrites "config.ini" of this program folder; the default is
  // the folder of the running program.
  CIniFile();
  explicit CIniFile(WStringView programFolder);
  virtual ~CIniFile() = default;

  // Reads the file into lines. Returns 1 when it could be read, 0 otherwise.
  int Load(WStringView path);

  // Position (from 1) of the key's line within the section; -1 when there are
  // no lines, no such section, or the section runs to the end without the
  // key; -2 when the next section begins before the key.
  int FindKeyLine(WStringView section, WStringView key) const;

  // 1 with the text after the key line's first "=" (the whole line when it
  // has none); 0 when not loaded or not found, value unchanged.
  int GetValue(WStringView section, WStringView key, WString& value) const;

  // Sets the key in memory: replaces its line, or adds the line at the end of
  // the section, or adds the section. With noCreate nonzero a missing key or
  // section stays missing and the result is 0. 0 when not loaded.
  int SetValue(WStringView section, WStringView key, WStringView value, int noCreate);
  int SetIntValue(WStringView section, WStringView key, int value, int noCreate);

  // SetValue, then replaces "config.ini" of the program folder with the lines
  // (each ended by CR LF, in GBK). Returns 1; a file that was never loaded is
  // left alone rather than emptied.
  int WriteValue(WStringView section, WStringView key, WStringView value, int noCreate);

  const std::vector<WString>& Lines() const { return lines; }
  bool IsLoaded() const { return loaded; }

 private:
  // Index of the first header of the section, or lines.size().
  size_t FindSection(WStringView section) const;

  std::vector<WString> lines;
  bool loaded = false;
  WString folder;
};

}  // namespace trading
