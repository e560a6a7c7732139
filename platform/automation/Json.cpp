/*
 * Builds JSON text in a string one token at a time, and converts text between UTF-16 and UTF-8.
 * Each value or opener first calls Separator, which writes a comma when the previous token ended a
 * value. A caller can therefore chain BeginObject, Key, value, Key, value, EndObject without
 * tracking commas. The UTF-8 String overload runs its input through FromUtf8 and ToUtf8 before
 * escaping.
 */
#include "platform/automation/Json.h"

#include <cstdio>

namespace platform::automation {

void JsonWriter::Separator() {
  // Openers and Key leave needComma_ false, so the first member after '{' or '[' and a value after
  // ':' get no comma.
  if (needComma_) out_ += ',';
  needComma_ = false;
}

JsonWriter& JsonWriter::BeginObject() {
  Separator();
  out_ += '{';
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  out_ += '}';
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  Separator();
  out_ += '[';
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  out_ += ']';
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::Key(const char* key) {
  Separator();
  Escaped(key);
  out_ += ':';
  // Escaped has just set the flag for the key string; clearing it keeps a comma from coming
  // between the colon and the value.
  needComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::String(const std::string& utf8) {
  // Through UTF-16 and back: bytes that are not UTF-8 (a request may carry
  // anything) become U+FFFD, so the reply stays valid JSON.
  return Escaped(ToUtf8(FromUtf8(utf8)));
}

JsonWriter& JsonWriter::Escaped(const std::string& utf8) {
  Separator();
  out_ += '"';
  for (unsigned char c : utf8) {
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out_ += buf;
        } else {
          out_ += static_cast<char>(c);
        }
    }
  }
  out_ += '"';
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(WStringView text) {
  return Escaped(ToUtf8(text));
}

JsonWriter& JsonWriter::Int(long long v) {
  Separator();
  out_ += std::to_string(v);
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::Bool(bool v) {
  Separator();
  out_ += v ? "true" : "false";
  needComma_ = true;
  return *this;
}

std::string ToUtf8(WStringView text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

WString FromUtf8(const std::string& text) {
  WString out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    std::uint32_t c;
    int extra;
    if (b < 0x80) {
      c = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The lead byte promises more bytes than remain, so one U+FFFD ends the output. For
    // "\xE2\x82", i + 2 equals the size 2.
    if (i + static_cast<size_t>(extra) >= text.size()) {  // cut off at the end
      out.push_back(0xFFFD);
      break;
    }
    bool bad = false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((n & 0xC0) != 0x80) {
        bad = true;
        break;
      }
      c = (c << 6) | (n & 0x3F);
    }
    // A bad continuation byte, a value above U+10FFFF or a surrogate value gives one U+FFFD. Only
    // one byte is skipped, so the following bytes are read again as lead bytes.
    if (bad || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    i += static_cast<size_t>(extra) + 1;
    // Code points above U+FFFF are split back into a surrogate pair from their top and bottom ten
    // bits.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace platform::automation
