#pragma once
// The program-folder files, made from the test servers' catalogue so that the
// lists, menu, captions, trading times, product catalogue and price steps
// that ship describe exactly the instruments the servers serve.
#include <map>
#include <string>

namespace tools {

// Relative path (with '/' before a file of the list folder) to file bytes:
// "SortMar.xml", "CodeList/<file>", "AllTitle.dat", "SelfSelectTitle.dat",
// "TitleVolumeWidth.dat", "MarTimesEx.dat", "SelfSelectCode.dat",
// "CodeTableV2.dat" and, for the trading client, "ExchangeCode.dat",
// "tick.dat" and "orderbill.exh".
std::map<std::string, std::string> MakeListFiles();

}  // namespace tools
