/*
 * Turns an indicator type number into a new indicator of the matching class, owned by the caller
 * through a unique pointer. Numbers 0 to 11 each give one class, in the order the factory header
 * lists; any other number, negative ones included, gives null, so callers check the result before
 * use.
 */
#include "charts/TechIndexFactory.h"

#include "charts/ArbrIndex.h"
#include "charts/BiasIndex.h"
#include "charts/CrIndex.h"
#include "charts/DmiIndex.h"
#include "charts/KdjIndex.h"
#include "charts/MacdIndex.h"
#include "charts/ObvIndex.h"
#include "charts/PsyIndex.h"
#include "charts/RsiIndex.h"
#include "charts/VolIndex.h"
#include "charts/VrIndex.h"
#include "charts/WrIndex.h"

namespace charts {

std::unique_ptr<CTechIndex> CreateTechIndex(int type) {
  switch (type) {
    case 0:
      return std::make_unique<CVolIndex>();
    case 1:
      return std::make_unique<CKdjIndex>();
    case 2:
      return std::make_unique<CMacdIndex>();
    case 3:
      return std::make_unique<CRsiIndex>();
    case 4:
      return std::make_unique<CBiasIndex>();
    case 5:
      return std::make_unique<CPsyIndex>();
    case 6:
      return std::make_unique<CDmiIndex>();
    case 7:
      return std::make_unique<CWrIndex>();
    case 8:
      return std::make_unique<CArbrIndex>();
    case 9:
      return std::make_unique<CVrIndex>();
    case 10:
      return std::make_unique<CCrIndex>();
    case 11:
      return std::make_unique<CObvIndex>();
    // kTechIndexTypeCount is 12, one past the last case, so a loop that stops below it never gets
    // null here.
    default:
      return nullptr;
  }
}

}  // namespace charts
