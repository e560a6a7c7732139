// The codes dialog on a table of 50,000 instruments: its search as 查找 runs
// it (upper-casing, the initials search, the results and the left list box
// refilled), beside the table's search alone, and its first opening (the
// initials index built and the first market listed). One 60 Hz frame is
// 16.7 ms.
//   build/tests/screens/settings/screens_set_code_bench
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "platform/ui/ListBox.h"
#include "screens/CSetCodeDialog.h"
#include "session/CodeTable.h"
#include "tests/session/CodeTableGenerator.h"

namespace {

constexpr size_t kInstruments = 50000;

const session::CCodeTable& Table() {
  static const session::CCodeTable table = [] {
    session::CCodeTable t;
    const auto codes = session::MakeCodes(kInstruments);
    for (uint16_t m = 0; m < session::kGeneratedMarkets; ++m) {
      std::vector<session::CodeRecord> of;
      for (const auto& c : codes)
        if (c.Market() == m) of.push_back(c);
      t.ReplaceMarketCodes(m, of.data(), of.data() + of.size());
    }
    return t;
  }();
  return table;
}

const std::vector<uint16_t> kMarkets{0, 1, 2, 3};

// The letter found in the most names.
const platform::WString& CommonLetter() {
  static const platform::WString letter = [] {
    session::CCodeTable t = Table();
    t.BuildInitialsIndex();
    platform::WString best = u"A";
    size_t most = 0;
    for (char16_t c = u'A'; c <= u'Z'; ++c) {
      std::vector<session::CodeRecord> found;
      const platform::WString l(1, c);
      if (static_cast<size_t>(t.SearchByInitials(l, found)) > most) {
        most = found.size();
        best = l;
      }
    }
    return best;
  }();
  return letter;
}

void DialogSearch(benchmark::State& state, const platform::WString& typed) {
  session::CCodeTable table = Table();
  screens::CSetCodeDialog dialog(table, kMarkets, nullptr);
  dialog.CreateModeless();
  dialog.SetDlgItemText(screens::CSetCodeDialog::kSearchText, typed);
  for (auto _ : state) {
    dialog.OnSearch();
    benchmark::DoNotOptimize(dialog.Results().data());
  }
  state.counters["results"] = static_cast<double>(dialog.Results().size());
  state.counters["left_entries"] = dialog.Item<platform::ui::ListBox>(screens::CSetCodeDialog::kResultList)->GetCount();
  dialog.Destroy();
}

void TableSearch(benchmark::State& state, const platform::WString& text) {
  session::CCodeTable table = Table();
  table.BuildInitialsIndex();
  std::vector<session::CodeRecord> found;
  for (auto _ : state) {
    found.clear();
    benchmark::DoNotOptimize(table.SearchByInitials(text, found));
  }
  state.counters["results"] = static_cast<double>(found.size());
}

void SearchYhInDialog(benchmark::State& state) {
  DialogSearch(state, u"yh");
}
void SearchYhInTable(benchmark::State& state) {
  TableSearch(state, u"YH");
}
void SearchCommonLetterInDialog(benchmark::State& state) {
  const platform::WString lower(1, static_cast<char16_t>(CommonLetter()[0] - u'A' + u'a'));
  state.SetLabel("letter " + std::string(1, static_cast<char>(CommonLetter()[0])));
  DialogSearch(state, lower);
}
void SearchCommonLetterInTable(benchmark::State& state) {
  state.SetLabel("letter " + std::string(1, static_cast<char>(CommonLetter()[0])));
  TableSearch(state, CommonLetter());
}

// From the dialog's creation to the first market listed, on a table whose
// index is not built yet.
void FirstOpening(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto table = std::make_unique<session::CCodeTable>(Table());
    auto dialog = std::make_unique<screens::CSetCodeDialog>(*table, kMarkets, nullptr);
    state.ResumeTiming();
    dialog->CreateModeless();
    state.PauseTiming();
    benchmark::DoNotOptimize(dialog->Results().data());
    state.counters["first_market"] = static_cast<double>(dialog->Results().size());
    dialog->Destroy();
    dialog.reset();
    table.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(SearchYhInDialog)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchYhInTable)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchCommonLetterInDialog)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchCommonLetterInTable)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstOpening)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
