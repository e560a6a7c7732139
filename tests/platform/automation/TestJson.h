/*
 * Parses JSON text into a tree of Value nodes so the tests can check fields of automation replies.
 * Parser walks the text once with a cursor: ParseValue picks a branch by the first character and
 * recurses into objects and arrays. Value keeps one member per kind and records which one holds
 * the result. The free Parse always returns a Value, so lookups on text that failed to parse
 * simply find nothing.
 */
#pragma once
// A minimal JSON reader for the tests' checks of automation replies.
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testjson {

struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool b = false;
  double n = 0;
  std::string s;
  std::vector<Value> a;
  std::map<std::string, Value> o;

  // A missing key here, and an index past the end below, returns a shared Null value, so a chain
  // such as v["a"][0]["b"] never throws and just ends in Null.
  const Value& operator[](const std::string& k) const {
    static const Value none;
    auto it = o.find(k);
    return it == o.end() ? none : it->second;
  }
  const Value& operator[](size_t i) const {
    static const Value none;
    return i < a.size() ? a[i] : none;
  }
  // Truncates toward zero: 2.9 gives 2, -2.9 gives -2.
  int Int() const { return static_cast<int>(n); }
};

class Parser {
 public:
  explicit Parser(const std::string& t) : t_(t) {}
  // Succeeds only if one value is read and only whitespace follows it: "[1] " passes, "1 2" fails
  // at the 2.
  bool Parse(Value& v) {
    bool ok = ParseValue(v);
    Skip();
    return ok && p_ == t_.size();
  }

 private:
  void Skip() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\n' || t_[p_] == '\r' || t_[p_] == '\t')) ++p_;
  }
  bool Lit(const char* w) {
    size_t n = std::char_traits<char>::length(w);
    if (t_.compare(p_, n, w) != 0) return false;
    p_ += n;
    return true;
  }
  // Reads from an opening quote to the next quote that is not escaped; a backslash takes the
  // character after it, so an escaped quote or backslash comes through the default case as itself.
  bool ParseString(std::string& out) {
    if (t_[p_] != '"') return false;
    ++p_;
    while (p_ < t_.size() && t_[p_] != '"') {
      char c = t_[p_++];
      if (c == '\\' && p_ < t_.size()) {
        char e = t_[p_++];
        switch (e) {
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            unsigned cp = static_cast<unsigned>(std::strtoul(t_.substr(p_, 4).c_str(), nullptr, 16));
            p_ += 4;
            if (cp < 0x80) out += static_cast<char>(cp);  // tests only escape control characters
            break;
          }
          default:
            out += e;
        }
      } else {
        out += c;
      }
    }
    // Running off the end without a closing quote fails.
    if (p_ >= t_.size()) return false;
    ++p_;
    return true;
  }
  bool ParseValue(Value& v) {
    Skip();
    if (p_ >= t_.size()) return false;
    char c = t_[p_];
    if (c == '{') {
      v.kind = Value::Object;
      ++p_;
      Skip();
      if (t_[p_] == '}') return ++p_, true;
      for (;;) {
        Skip();
        std::string k;
        if (!ParseString(k)) return false;
        Skip();
        if (t_[p_++] != ':') return false;
        if (!ParseValue(v.o[k])) return false;
        Skip();
        if (t_[p_] == ',') {
          ++p_;
          continue;
        }
        if (t_[p_] == '}') return ++p_, true;
        return false;
      }
    }
    if (c == '[') {
      v.kind = Value::Array;
      ++p_;
      Skip();
      if (t_[p_] == ']') return ++p_, true;
      for (;;) {
        v.a.emplace_back();
        if (!ParseValue(v.a.back())) return false;
        Skip();
        if (t_[p_] == ',') {
          ++p_;
          continue;
        }
        if (t_[p_] == ']') return ++p_, true;
        return false;
      }
    }
    if (c == '"') {
      v.kind = Value::String;
      return ParseString(v.s);
    }
    if (Lit("true")) return v.kind = Value::Bool, v.b = true, true;
    if (Lit("false")) return v.kind = Value::Bool, v.b = false, true;
    if (Lit("null")) return v.kind = Value::Null, true;
    // Anything else must be a number; strtod reports where it stopped, e.g. "-12.5e1," gives -125
    // and leaves the cursor on the comma.
    char* end = nullptr;
    v.n = std::strtod(t_.c_str() + p_, &end);
    if (end == t_.c_str() + p_) return false;
    v.kind = Value::Number;
    p_ = static_cast<size_t>(end - t_.c_str());
    return true;
  }
  // Only a reference: the text must outlive the Parser, which the free Parse meets by parsing its
  // argument within the call.
  const std::string& t_;
  size_t p_ = 0;
};

inline Value Parse(const std::string& text) {
  Value v;
  Parser(text).Parse(v);
  return v;
}

}  // namespace testjson
