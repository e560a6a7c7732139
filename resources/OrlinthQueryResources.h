#pragma once
// Templates of the trading client's four query dialogs: positions 129,
// funds 130, orders 132 and deals 133, each with a sideways variant at the
// same id plus kOrlinthSidewaysOffset.
#include "resources/OrlinthResources.h"

namespace resources {

void RegisterOrlinthQueryResources();

}  // namespace resources
