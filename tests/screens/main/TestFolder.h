/*
 * Builds a per-test temporary directory named from the process id and the running test's suite and
 * test names, clears it on creation and removes it on destruction. Tests write fixture files there
 * as raw bytes and hand their paths to the program as wide strings. The free helpers build file
 * contents: little-endian integers, GBK text and zero-padded fields.
 */
#pragma once
// A fresh folder per test, removed afterwards, with helpers to write and
// read its files as raw bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/CodePage.h"
#include "platform/base/Strings.h"

namespace screenstest {

class TestFolder {
 public:
  TestFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test both parts fall back to "t", giving "t_t".
    std::string name = std::string(info ? info->test_suite_name() : "t") + "_" + (info ? info->name() : "t");
    // Parameterized test names contain '/', which would otherwise add subdirectories.
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / ("vq-screens-" + std::to_string(::getpid()) + "-" + name);
    // Clears leftovers from an earlier run with the same pid and test name.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }
  platform::WString W() const { return platform::Utf8ToWide(path_.string()); }
  platform::WString File(const std::string& name) const { return platform::Utf8ToWide((path_ / name).string()); }
  void Write(const std::string& name, const std::string& bytes) const {
    // Lets a name such as "app/x.dat" create its subfolders.
    std::filesystem::create_directories((path_ / name).parent_path());
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

 private:
  std::filesystem::path path_;
};

inline std::string U16(uint16_t v) {
  // Little-endian: 0x1234 gives the bytes 0x34, 0x12.
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string I32(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  return std::string{static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                     static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
}
inline std::string Gbk(const char* utf8) {
  return platform::WideToMultiByte(platform::kCpGbk, platform::Utf8ToWide(utf8));
}
// A zero-padded fixed field.
inline std::string Field(const std::string& text, size_t width) {
  // Longer text is cut to width; "abc" at width 5 becomes "abc\0\0".
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}

}  // namespace screenstest
