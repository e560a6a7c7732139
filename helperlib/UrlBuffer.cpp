#include "helperlib/UrlBuffer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/CodePage.h"

namespace pashlet {

namespace {

std::mutex gInitMutex;
bool gInitialised = false;

bool EnsureCurl() {
  std::lock_guard<std::mutex> lock(gInitMutex);
  if (!gInitialised) gInitialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return gInitialised;
}

// A time-out from the environment when it is shorter than the default.
long Bound(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return (*end == 0 && value > 0 && value < fallback) ? value : fallback;
}

struct Sink {
  CURL* handle;
  char* buffer;
  size_t size;
  size_t filled = 0;
  bool full = false;
};

size_t Write(char* data, size_t one, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = one * count;
  long status = 0;
  curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
  // The body of an error page or a redirect is no data of ours.
  if (status < 200 || status > 299) return n;
  if (sink->full) return 0;  // more body than buffer: stop the transfer here
  size_t take = std::min(n, sink->size - sink->filled);
  std::memcpy(sink->buffer + sink->filled, data, take);
  sink->filled += take;
  if (sink->filled < sink->size) return n;
  // Full: stop at once unless the body is known to end right here, so that
  // a larger body is neither downloaded nor waited for.
  sink->full = true;
  curl_off_t length = -1;
  curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  bool endsHere = take == n && length >= 0 && static_cast<size_t>(length) <= sink->filled;
  return endsHere ? n : 0;
}

}  // namespace

uint32_t GetUrlBuffer(const char16_t* url, void* buffer, uint32_t size) {
  if (!url || !buffer || size == 0) return 0;
  if (!EnsureCurl()) return 0;
  std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) return 0;
  CURL* h = handle.get();
  std::string target = platform::WideToUtf8(url);
  Sink sink{h, static_cast<char*>(buffer), size};
  bool set =
      curl_easy_setopt(h, CURLOPT_URL, target.c_str()) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, Bound("PASHLET_CONNECT_TIMEOUT_MS", kConnectTimeoutMs)) ==
          CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, Bound("PASHLET_TRANSFER_TIMEOUT_MS", kTransferTimeoutMs)) == CURLE_OK &&
      // Signals would reach the host's threads; time-outs work without.
      curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Write) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
  if (!set) return 0;
  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return 0;
  if (sink.full) return size;  // stopped by a full buffer (libcurl reports a write error)
  return rc == CURLE_OK ? static_cast<uint32_t>(sink.filled) : 0;
}

void EndUrlFetching() {
  std::lock_guard<std::mutex> lock(gInitMutex);
  if (gInitialised) curl_global_cleanup();
  gInitialised = false;
}

}  // namespace pashlet
