#pragma once
// Counts the heap allocations this thread makes while a counter lives, to
// show that a drawing path allocates nothing once warm.

namespace platform::testing {

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  long Count() const;
};

}  // namespace platform::testing
