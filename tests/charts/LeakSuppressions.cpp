// fontconfig keeps what it allocates while parsing its configuration files
// for the life of the process; the leak checker reports that as a leak at
// exit. Only fontconfig's own allocations are excused.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
