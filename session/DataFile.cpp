/*
 * Creates a missing data file as an empty file by opening it to write with create and no
 * truncation, then closes it.
 */
#include "session/DataFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/Files.h"

namespace session {

bool EnsureFileExists(platform::WStringView path) {
  int fd = ::open(platform::NativePath(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace session
