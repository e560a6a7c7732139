#pragma once
// Named shared memory of the device session.
//
// Two programs that open the same name see the same bytes. The block behaves
// like memory backed by the page file: the first opener (nobody else has it
// open) gets it zeroed, whatever an earlier run left; later openers see the
// existing content. The backing file lives in the session directory, mode 0600.
//
// The block is copied in and out whole (Read, Write) with one positioned
// read or write of its file, never touched through a mapping: another
// program of the session may cut the file at any moment, and a mapped page
// past the file's end would kill this one with SIGBUS. A cut costs at most
// the one copy that it overlaps, which then fails.
//
// The bytes themselves carry no lock. Programs that must not see each
// other's half-written content hold the block's content lock, one for every
// opener of the same name, around each write and each copy-out.
//
//   SharedMemory shm;
//   if (shm.Open(u"ProcessShareMem", 512)) {
//     FileLock lock;
//     std::vector<uint8_t> bytes(shm.Size());
//     if (shm.LockContent(lock) && shm.Read(bytes.data())) { ... }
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

  // Creates or opens the block `name` of `size` bytes. False (reason in
  // `error`) when the session directory or the file cannot be had; the
  // object is then closed.
  bool Open(WStringView name, size_t size, std::string* error = nullptr);
  // Closes; later calls do nothing.
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  size_t Size() const { return size_; }

  // Copies the whole block (Size() bytes) into `out`, or `in` into the
  // block. Hold the content lock around it. False when the block is not
  // open or the file could not be read or written whole (another program cut
  // it meanwhile): `out` then holds nothing usable.
  bool Read(uint8_t* out) const;
  bool Write(const uint8_t* in) const;
  // True when this Open made the block (it was zeroed), false when it joined
  // one that another process held open.
  bool CreatedNew() const { return createdNew_; }

  // Takes the content lock of the block into `lock` (released with it, or
  // when the holder ends in any way), waiting while another opener holds it,
  // up to FileLock::kDefaultWait. Hold it only for a copy. Under the lock the
  // block's file is brought back to its size when another program cut it
  // (the lost bytes read as zeroes). False (lock not held) when the block is
  // not open, the lock cannot be had in time or the file cannot be restored.
  bool LockContent(FileLock& lock) const;
  // The same without waiting: false with `busy` set while another holds it.
  bool TryLockContent(FileLock& lock, bool& busy) const;

 private:
  // Whether the block's file is (again) at least the mapped size.
  bool KeepSize() const;

  int fd_ = -1;
  size_t size_ = 0;
  bool createdNew_ = false;
  std::string lockPath_;
};

}  // namespace platform
