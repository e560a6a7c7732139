// GetUrlBuffer stops once its buffer is full: 64 KB from a 64 KB body and
// 64 KB from a 256 MB body on loopback should take about as long.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "LoopbackHttpServer.h"
#include "helperlib/UrlBuffer.h"
#include "platform/base/CodePage.h"

namespace {

pashlettest::LoopbackHttpServer& Server() {
  static pashlettest::LoopbackHttpServer server;
  static const bool started = server.Start();
  (void)started;
  return server;
}

void Fetch64K(benchmark::State& state) {
  const std::size_t bodySize = static_cast<std::size_t>(state.range(0));
  const std::string path = "/bytes/" + std::to_string(bodySize);
  const platform::WString url = platform::Utf8ToWide("http://127.0.0.1:" + std::to_string(Server().Port()) + path);
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    std::uint32_t n = pashlet::GetUrlBuffer(url.c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    if (n != buffer.size()) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(Fetch64K)->Arg(64 << 10)->Arg(256 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
