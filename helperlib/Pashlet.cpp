// The shared library's exports: C entry points over the static part. The
// library has no entry work; unloading it releases a held connection and
// ends libcurl's global state, and the static objects of the platform code
// inside (the device session's receiver, the child reaper) stop their
// threads as they are destroyed.
#include "helperlib/Pashlet.h"

#include "helperlib/ConnectDialog.h"
#include "helperlib/HelperCalls.h"
#include "helperlib/PinyinInitials.h"
#include "helperlib/Unload.h"
#include "helperlib/UrlBuffer.h"

extern "C" {

int CallApp(const char16_t* application, char16_t* commandLine) {
  return pashlet::CallApp(application, commandLine);
}

void CloseGPRS(void) {
  pashlet::CloseGPRS();
}

int ConnectGPRS(int destination) {
  return pashlet::ConnectGPRS(destination);
}

int GetLineInfo(void* buffer, uint32_t size) {
  return pashlet::GetLineInfo(buffer, size);
}

uint32_t GetUrlBuffer(const char16_t* url, void* buffer, uint32_t size) {
  return pashlet::GetUrlBuffer(url, buffer, size);
}

int IsInclude(const char16_t* text, const char16_t* pattern) {
  return pashlet::IsInclude(text, pattern);
}

void SendKey(int key) {
  pashlet::SendKey(key);
}

}  // extern "C"

namespace {

__attribute__((destructor)) void PashletUnload() {
  pashlet::Unload();
}

}  // namespace
