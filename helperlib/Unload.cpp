/*
 * Releases the held connection first, then ends libcurl's global state.
 */
#include "helperlib/Unload.h"

#include "helperlib/ConnectDialog.h"
#include "helperlib/UrlBuffer.h"

namespace pashlet {

void Unload() {
  CloseGPRS();
  EndUrlFetching();
}

}  // namespace pashlet
