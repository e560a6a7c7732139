#include "tools/list-files/ListFiles.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "session/CodeRecord.h"
#include "sim/catalogue/Catalogue.h"

namespace tools {

namespace {

std::string Gbk(const char* utf8) {
  return platform::WideToMultiByte(platform::kCpGbk, platform::Utf8ToWide(utf8));
}

void AppendU16(std::string& out, uint16_t v) {
  char b[2];
  platform::PutU16(b, v);
  out.append(b, 2);
}

// An 11-byte list record: market and the 9-byte quote code field.
void AppendListRecord(std::string& out, const sim::Instrument& i) {
  char rec[11] = {};
  platform::PutU16(rec, i.market);
  std::memcpy(rec + 2, i.quoteCode.data(), std::min<size_t>(i.quoteCode.size(), 8));
  out.append(rec, sizeof rec);
}

struct Title {
  uint16_t id;
  const char* caption;  // at most 10 GBK bytes
  uint16_t width;
};

// The catalogue of captions: every field the server pushes (9, 10, 11, 14
// to 17, 7, 8), the changes derived from them (37, 38, 39) and the fields of
// the snapshot a trader reads beside them.
const Title kTitles[] = {
    {9, "最新价", 56},  {37, "涨跌", 50},    {38, "涨幅", 56},    {14, "买价", 56},   {15, "买量", 44},
    {16, "卖价", 56},   {17, "卖量", 44},    {10, "成交量", 56},  {11, "持仓量", 60}, {39, "仓差", 48},
    {5, "开盘", 56},    {7, "最高", 56},     {8, "最低", 56},     {6, "昨结算", 56},  {4, "昨收盘", 56},
    {48, "昨持仓", 60}, {1, "交易代码", 64}, {2, "行情代码", 64},
};
// The columns a new user sees, in this order.
const uint16_t kDefaultColumns[] = {9, 37, 38, 14, 15, 16, 17, 10, 11};
constexpr uint16_t kNameColumnWidth = 72;

// Rows of the quote list.
constexpr size_t kMaxRows = 30;

// The nearest month of a product: instruments come in quote-code order
// within a market, and a quote code ends with the four-digit month.
const sim::Instrument* NearestMonth(size_t product) {
  for (const sim::Instrument& i : sim::Instruments())
    if (i.product == product) return &i;
  return nullptr;
}

}  // namespace

std::map<std::string, std::string> MakeListFiles() {
  std::map<std::string, std::string> files;

  // The market menu and the commodity-button groups.
  std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<SortMar>\r\n";
  for (const sim::MenuGroup& g : sim::MenuGroups()) {
    xml += "  <Item Mar=\"" + Gbk(g.name) + "\" Tag=\"" + std::to_string(g.tag) + "\">\r\n";
    for (const sim::MenuList& l : g.lists) {
      xml += "    <Sub Name=\"" + Gbk(l.name) + "\" File=\"" + l.file + "\"/>\r\n";
      std::string& list = files[std::string("CodeList/") + l.file];
      for (const sim::Instrument* i : sim::ListInstruments(l, kMaxRows)) AppendListRecord(list, *i);
    }
    xml += "  </Item>\r\n";
  }
  xml += "</SortMar>\r\n";
  files["SortMar.xml"] = xml;

  std::string titles;
  for (const Title& t : kTitles) {
    char rec[13] = {};
    platform::PutU16(rec, t.id);
    std::string caption = Gbk(t.caption);
    std::memcpy(rec + 2, caption.data(), std::min<size_t>(caption.size(), 10));
    titles.append(rec, sizeof rec);
  }
  files["AllTitle.dat"] = titles;

  std::string chosen;
  AppendU16(chosen, static_cast<uint16_t>(std::size(kDefaultColumns)));
  for (uint16_t id : kDefaultColumns) AppendU16(chosen, id);
  files["SelfSelectTitle.dat"] = chosen;

  // Every column id of the catalogue and the name column, ascending.
  std::map<uint16_t, uint16_t> widths{{0, kNameColumnWidth}};
  for (const Title& t : kTitles) widths[t.id] = t.width;
  std::string widthFile;
  for (const auto& [id, width] : widths) {
    AppendU16(widthFile, id);
    AppendU16(widthFile, width);
  }
  files["TitleVolumeWidth.dat"] = widthFile;

  // One market record per market: every instrument trades its market's hours.
  std::string times(6, '\0');
  platform::PutU16(times.data(), static_cast<uint16_t>(sim::Markets().size()));
  for (const sim::MarketDef& m : sim::Markets()) {
    char rec[42] = {};
    platform::PutU16(rec, m.id);
    std::memcpy(rec + 2, "FFFFFFFF", 8);
    for (size_t s = 0; s < m.sessions.size(); ++s) {
      platform::PutU16(rec + 10 + 4 * s, m.sessions[s].start);
      platform::PutU16(rec + 12 + 4 * s, m.sessions[s].end);
    }
    rec[31] = static_cast<char>(m.zoneHours);
    times.append(rec, sizeof rec);
  }
  files["MarTimesEx.dat"] = times;

  // A first self-selected list: the nearest month of every product, in
  // catalogue order (at most a screenful); the user changes it with the codes
  // dialog.
  std::string self;
  for (size_t p = 0; p < sim::Products().size() && self.size() / 11 < kMaxRows; ++p)
    if (const sim::Instrument* i = NearestMonth(p)) AppendListRecord(self, *i);
  files["SelfSelectCode.dat"] = self;

  // The trading client's product catalogue: per product the exchange number
  // and the letters, a blank and the name in 16 GBK bytes, zero-padded.
  std::string exchangeCodes;
  // Its price steps: the letters in lower case in 4 bytes, zero-padded, and
  // the step in hundredths.
  std::string ticks;
  for (const sim::ProductDef& p : sim::Products()) {
    const sim::MarketDef* market = sim::FindMarket(p.market);
    char rec[20] = {};
    platform::PutI32(rec, market ? market->exchange : 0);
    std::string text = std::string(p.letters) + " " + Gbk(p.name);
    std::memcpy(rec + 4, text.data(), std::min<size_t>(text.size(), 16));
    exchangeCodes.append(rec, sizeof rec);

    char tick[6] = {};
    std::string letters = p.letters;
    for (size_t k = 0; k < letters.size() && k < 4; ++k)
      tick[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(letters[k])));
    platform::PutU16(tick + 4, sim::TickHundredths(p));
    ticks.append(tick, sizeof tick);
  }
  files["ExchangeCode.dat"] = exchangeCodes;
  files["tick.dat"] = ticks;
  // The contract an order starts with: the catalogue's first product in its
  // nearest month, which both servers list. Only 15 bytes are read, the
  // contract after the ";".
  const sim::ProductDef& first = sim::Products().front();
  files["orderbill.exh"] = "order;" + std::string(first.letters) + first.months.front();

  // The code table as a first sign-in's refresh leaves it, with the market
  // names, which the server does not send and the codes dialog shows.
  std::string table(6, '\0');
  platform::PutU16(table.data() + 4, static_cast<uint16_t>(sim::Markets().size()));
  for (const sim::MarketDef& m : sim::Markets()) {
    session::MarketRecord rec;
    rec.SetMarket(m.id);
    rec.SetName(Gbk(m.name));
    uint16_t count = 0;
    for (const sim::Instrument& i : sim::Instruments()) count = static_cast<uint16_t>(count + (i.market == m.id));
    rec.SetCodeCount(count);
    rec.SetStamp(m.listStamp);
    table.append(reinterpret_cast<const char*>(rec.bytes.data()), rec.bytes.size());
  }
  for (const sim::MarketDef& m : sim::Markets()) {
    for (const sim::Instrument& i : sim::Instruments()) {
      if (i.market != m.id) continue;
      session::CodeRecord rec;
      rec.SetMarket(i.market);
      rec.SetName(Gbk(i.name.c_str()));
      rec.SetTradeCode(i.tradeCode);
      rec.SetQuoteCode(i.quoteCode);
      rec.SetPriceDecimals(i.priceDecimals);
      table.append(reinterpret_cast<const char*>(rec.bytes.data()), rec.bytes.size());
    }
  }
  files["CodeTableV2.dat"] = table;
  return files;
}

}  // namespace tools
