#pragma once
#include <string_view>

namespace session {

// Code page of a lower-case encoding name from the fixed table of names that
// text files may declare; 0 when the table does not hold the name.
unsigned LookupEncodingTable(std::string_view lowerName);

}  // namespace session
