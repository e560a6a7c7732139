#pragma once
// A small writer for the automation channel's one-line JSON replies.
#include <cstdint>
#include <string>

#include "platform/base/Strings.h"

namespace platform::automation {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(const char* key);
  // Bytes that are not UTF-8 are written as U+FFFD.
  JsonWriter& String(const std::string& utf8);
  JsonWriter& String(WStringView text);
  JsonWriter& Int(long long v);
  JsonWriter& Bool(bool v);
  const std::string& Text() const { return out_; }

 private:
  void Separator();
  // Writes valid UTF-8 as a JSON string.
  JsonWriter& Escaped(const std::string& utf8);
  std::string out_;
  bool needComma_ = false;
};

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD) and back.
std::string ToUtf8(WStringView text);
WString FromUtf8(const std::string& text);

}  // namespace platform::automation
