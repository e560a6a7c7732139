#pragma once
// The single-instance rule that both programs follow at start-up.
//
// The first copy of a program file holds a lock named after its path for as
// long as it runs. A second copy looks for the first one's window (up to 40
// times, 250 ms apart), brings it to the front and ends; anything handed to
// the second copy (a command line) is dropped. When no window turns up the
// start goes on.
#include "platform/device/InstanceLock.h"

namespace session {

class CSingleInstance {
 public:
  // True when this copy goes on; false when a running copy was brought to
  // the front and this one is to end.
  bool Check();

 private:
  platform::InstanceLock lock_;
};

}  // namespace session
