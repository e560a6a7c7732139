// Linked into the tests of calls that cross threads: under the address
// sanitizer, a call that writes into the frame of a caller that has already
// returned is reported instead of passing unseen.
extern "C" const char* __asan_default_options() {
  return "detect_stack_use_after_return=1";
}
