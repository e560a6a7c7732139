#pragma once
#include <string_view>

namespace session {

// Code point of a named character entity given in lower case (the predefined
// XML names and the HTML 4.01 names); 0 when the name is unknown.
char32_t LookupEntity(std::string_view lowerName);

}  // namespace session
