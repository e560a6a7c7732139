#pragma once
// A second real process for the session tests: the helper program on pipes,
// every wait bounded by a time-out.
#include "tests/common/ChildProgram.h"

namespace platform::testing {

using ChildProcess = testsupport::Child;

}  // namespace platform::testing
