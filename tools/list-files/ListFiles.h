#pragma once
// The quote list's program-folder files, made from the quote test server's
// own market definitions so that the lists, menu, captions and trading times
// that ship describe exactly the instruments the server serves.
#include <map>
#include <string>

namespace tools {

// Relative path (with '/' before a file of the list folder) to file bytes:
// "SortMar.xml", "CodeList/<file>", "AllTitle.dat", "SelfSelectTitle.dat",
// "TitleVolumeWidth.dat", "MarTimesEx.dat", "SelfSelectCode.dat" and
// "CodeTableV2.dat".
std::map<std::string, std::string> MakeListFiles();

}  // namespace tools
