// Code table operations on a table of many instruments, each beside reading
// the same file's bytes into memory, at several sizes so that growth shows.
// The table files live in a temporary folder removed at the end.
//   build/tests/session/session_core_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/CodeTable.h"
#include "tests/session/CodeTableGenerator.h"

namespace session {
namespace {

constexpr uint16_t kMarkets = kGeneratedMarkets;

struct Fixture {
  platform::WString path;
  std::string bytes;
  std::vector<CodeRecord> market1;
};

const std::filesystem::path& FixtureFolder() {
  static const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vq_bench_" + std::to_string(::getpid()));
  return dir;
}

const Fixture& FixtureOf(size_t count) {
  static std::map<size_t, Fixture> fixtures;
  auto it = fixtures.find(count);
  if (it != fixtures.end()) return it->second;
  const auto& dir = FixtureFolder();
  std::filesystem::create_directories(dir);
  Fixture f;
  f.path = platform::Utf8ToWide((dir / ("CodeTableV2_" + std::to_string(count) + ".dat")).string());
  CCodeTable table;
  table.Load(f.path);
  auto codes = MakeCodes(count);
  for (uint16_t m = 0; m < kMarkets; ++m) {
    std::vector<CodeRecord> of;
    for (const auto& c : codes)
      if (c.Market() == m) of.push_back(c);
    table.ReplaceMarketCodes(m, of.data(), of.data() + of.size());
    if (m == 1) f.market1 = of;
  }
  table.Save();
  platform::ReadWholeFile(f.path, f.bytes);
  // Warm-up: the file just written is read, loaded and searched once before
  // anything is timed, so that no case pays for the page cache, the
  // allocator's first growth or lazily built tables (whichever case ran first
  // used to carry them).
  CCodeTable warm;
  warm.Load(f.path);
  warm.BuildInitialsIndex();
  std::vector<CodeRecord> found;
  warm.SearchByInitials(u"YH", found);
  return fixtures.emplace(count, std::move(f)).first->second;
}

// Runs `op` once untimed, then `state`'s timed rounds of it.
template <typename F>
void TimeWarm(benchmark::State& state, F&& op) {
  op();
  for (auto _ : state) op();
  state.SetComplexityN(state.range(0));
}

// The floor of Load: the file's bytes read into a buffer that already has the
// file's size and has been filled once, so that neither growing a string nor
// the first touch of fresh memory is counted, only the read itself.
void ReadFileBytes(benchmark::State& state) {
  const auto& f = FixtureOf(static_cast<size_t>(state.range(0)));
  const std::string native = platform::NativePath(f.path);
  std::string buffer(f.bytes.size(), '\0');
  auto readAll = [&] {
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t got = 0;
    for (ssize_t n = 0; got < buffer.size(); got += static_cast<size_t>(n))
      if ((n = ::pread(fd, buffer.data() + got, buffer.size() - got, static_cast<off_t>(got))) <= 0) break;
    ::close(fd);
    return got == buffer.size();
  };
  if (!readAll()) {
    state.SkipWithError("cannot read the table file");
    return;
  }
  for (auto _ : state) {
    readAll();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetComplexityN(state.range(0));
}

void Load(benchmark::State& state) {
  const auto& f = FixtureOf(static_cast<size_t>(state.range(0)));
  TimeWarm(state, [&] {
    CCodeTable table;
    table.Load(f.path);
    benchmark::DoNotOptimize(table.Codes().data());
  });
}

void ReplaceMarketCodes(benchmark::State& state) {
  const auto& f = FixtureOf(static_cast<size_t>(state.range(0)));
  CCodeTable table;
  table.LoadFromBytes(f.bytes);
  TimeWarm(state, [&] { table.ReplaceMarketCodes(1, f.market1.data(), f.market1.data() + f.market1.size()); });
}

void Save(benchmark::State& state) {
  const auto& f = FixtureOf(static_cast<size_t>(state.range(0)));
  CCodeTable table;
  table.Load(f.path);
  TimeWarm(state, [&] { benchmark::DoNotOptimize(table.Save()); });
}

void BuildInitialsIndex(benchmark::State& state) {
  const auto& f = FixtureOf(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    CCodeTable table;
    table.LoadFromBytes(f.bytes);
    state.ResumeTiming();
    table.BuildInitialsIndex();
    benchmark::DoNotOptimize(table.IndexBuilt());
  }
  state.SetComplexityN(state.range(0));
}

void SearchByInitials(benchmark::State& state) {
  const auto& f = FixtureOf(static_cast<size_t>(state.range(0)));
  CCodeTable table;
  table.LoadFromBytes(f.bytes);
  table.BuildInitialsIndex();
  std::vector<CodeRecord> result;
  TimeWarm(state, [&] {
    result.clear();
    benchmark::DoNotOptimize(table.SearchByInitials(u"YH", result));
  });
  state.counters["found"] = static_cast<double>(result.size());
}

#define VQ_SIZES ->Arg(12500)->Arg(50000)->Arg(200000)->Complexity()->Unit(benchmark::kMicrosecond)
BENCHMARK(ReadFileBytes) VQ_SIZES;
BENCHMARK(Load) VQ_SIZES;
BENCHMARK(ReplaceMarketCodes) VQ_SIZES;
BENCHMARK(Save) VQ_SIZES;
BENCHMARK(BuildInitialsIndex) VQ_SIZES;
BENCHMARK(SearchByInitials) VQ_SIZES;

}  // namespace
}  // namespace session

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(session::FixtureFolder(), ec);
  return 0;
}
