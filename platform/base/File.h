#pragma once
// An open file for record-style reading and writing. Paths may use
// backslashes. Other programs may open the same file at the same time (there
// is no exclusive sharing mode on this platform).
#include <cstddef>
#include <cstdint>

#include "platform/base/Strings.h"

namespace platform {

class File {
 public:
  enum class Mode {
    Read,          // existing file, read only
    ReadWrite,     // existing file, read and write
    OpenAlways,    // read and write; created empty when missing
    CreateAlways,  // read and write; created, or emptied when it exists
  };

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Open(WStringView path, Mode mode);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Reads up to `size` bytes at the current position; the count read (0 at
  // the end), or -1 on error.
  int64_t Read(void* data, size_t size);
  // Reads exactly `size` bytes; false at an early end or an error.
  bool ReadExact(void* data, size_t size);
  // Writes all `size` bytes at the current position.
  bool Write(const void* data, size_t size);
  bool Seek(int64_t offset);
  bool Size(uint64_t& size) const;
  // Cuts or extends the file to `size` bytes.
  bool Truncate(uint64_t size);
  bool Flush();

 private:
  int fd_ = -1;
};

}  // namespace platform
