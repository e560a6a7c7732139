#pragma once
// Named shared memory of the device session.
//
// Two programs that open the same name see the same bytes. The block behaves
// like memory backed by the page file: the first opener (nobody else has it
// open) gets it zeroed, whatever an earlier run left; later openers map the
// existing content. The backing file lives in the session directory, mode 0600.
//
// The bytes themselves carry no lock. Programs that must not see each
// other's half-written content hold the block's content lock, one for every
// opener of the same name, around each write and each copy-out.
//
//   SharedMemory shm;
//   if (shm.Open(u"ProcessShareMem", 512)) {
//     FileLock lock;
//     if (shm.LockContent(lock)) { std::memset(shm.Data(), 0, shm.Size()); ... }
//   }
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/Strings.h"
#include "platform/device/FileLock.h"

namespace platform {

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates or opens the block `name` and maps `size` bytes of it for reading
  // and writing. False (reason in `error`) when the session directory, the
  // file or the mapping cannot be had; the object is then closed.
  bool Open(WStringView name, size_t size, std::string* error = nullptr);
  // Unmaps and closes; later calls do nothing.
  void Close();

  bool IsOpen() const { return data_ != nullptr; }
  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  // True when this Open made the block (it was zeroed), false when it joined
  // one that another process held open.
  bool CreatedNew() const { return createdNew_; }

  // Takes the content lock of the block into `lock` (released with it, or
  // when the holder ends in any way), waiting while another opener holds it,
  // up to FileLock::kDefaultWait. Hold it only for a copy. Under the lock the
  // block's file is brought back to its size when another program cut it, so
  // that the mapping can be touched. False (lock not held) when the block is
  // not open, the lock cannot be had in time or the file cannot be restored.
  bool LockContent(FileLock& lock) const;
  // The same without waiting: false with `busy` set while another holds it.
  bool TryLockContent(FileLock& lock, bool& busy) const;

 private:
  // Whether the block's file is (again) at least the mapped size.
  bool KeepSize() const;

  int fd_ = -1;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool createdNew_ = false;
  std::string lockPath_;
};

}  // namespace platform
