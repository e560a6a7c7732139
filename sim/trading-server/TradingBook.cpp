/*
 * Simulates a trading back end. Reply takes a request already split into fields, picks a handler
 * by the first field and the exact field count, and returns the text reply. Its numbers come from
 * splitmix64 seeded from one value. Reply and AddAccount take the mutex, while the handlers and
 * the Authorised and Known checks they call take none and run under Reply's lock.
 */
#include "sim/trading-server/TradingBook.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

// Separators go only between parts, with none trailing; an empty list gives an empty text.
std::string Join(const std::vector<std::string>& parts, char sep) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) s += sep;
    s += parts[i];
  }
  return s;
}

// Empty texts fail, so stoi on a field that passed always has a digit to read.
bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const char* DirectionName(const std::string& code) {
  // Code "1" is buy; any other code is sell.
  return code == "1" ? "买" : "卖";
}
const char* OffsetName(const std::string& code) {
  // Code "1" is open, "2" is close, and any other code is close today.
  return code == "1" ? "开仓" : code == "2" ? "平仓" : "平今仓";
}

}  // namespace

// The book starts with account 8001 and funds from 100000 to 999999. It also has one filled order
// with its deal, one unfilled order at limit up, and six history deals.
TradingBook::TradingBook(uint64_t seed) : state(seed ^ 0x9E3779B97F4A7C15ull) {
  accounts["8001"] = "111111";
  const auto& contracts = Instruments();
  funds = 100000 + static_cast<long>(Next() % 900000);

  auto settle = [](const Contract& c) { return FormatPrice(c.basePrice, c.priceDecimals); };
  const Contract& first = contracts[Next() % contracts.size()];
  const Contract& second = contracts[Next() % contracts.size()];
  orders.push_back({nextOrder++, "09:01:05", first.tradeCode, "1", "1", settle(first), 2, "已成交"});
  orders.push_back({nextOrder++, "09:12:40", second.tradeCode, "2", "1",
                    FormatPrice(second.limitUp, second.priceDecimals), 1, "未成交"});
  todayDeals.push_back({"", "09:01:06", 1, first.tradeCode, "1", "1", settle(first), 2});
  for (int i = 0; i < 6; ++i) {
    const Contract& c = contracts[Next() % contracts.size()];
    char date[16];
    // Dates fall in April 2008: deal i gets a day from 1+5i to 5+5i, so days run from 1 to 30 and
    // rise with i.
    std::snprintf(date, sizeof date, "200804%02d", static_cast<int>(1 + i * 5 + Next() % 5));
    history.push_back({date, "10:30:00", 100 + i, c.tradeCode, Next() % 2 ? "1" : "2", "1", settle(c),
                       1 + static_cast<int>(Next() % 5)});
  }
}

uint64_t TradingBook::Next() {
  // splitmix64: the same numbers on every platform for one seed.
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void TradingBook::AddAccount(const std::string& account, const std::string& password) {
  std::lock_guard<std::mutex> guard(lock);
  accounts[account] = password;
}

bool TradingBook::Authorised(const std::string& account, const std::string& password) const {
  auto it = accounts.find(account);
  return it != accounts.end() && it->second == password;
}

bool TradingBook::Known(const std::string& account) const {
  return accounts.count(account) != 0;
}

const TradingBook::Contract* TradingBook::FindContract(const std::string& code) const {
  return sim::FindContract(code);
}

std::string TradingBook::Reply(const std::vector<std::string>& f, bool refuse) {
  std::lock_guard<std::mutex> guard(lock);
  const std::string code = f.empty() ? "" : f[0];
  // In refuse mode every request fails with a maintenance message whatever its fields; codes other
  // than 0, 1, 2 and 16 get the query-failure text.
  if (refuse) {
    if (code == "0") return "登录失败:系统维护中";
    if (code == "1") return "委托失败:系统维护中";
    if (code == "2") return "撤单失败:系统维护中";
    if (code == "16") return "16|下载失败:系统维护中";
    return code + "|查询失败:系统维护中";
  }
  // A known code with the wrong field count falls through to the format error at the end, as do an
  // unknown code and an empty request.
  if (code == "0" && f.size() == 5) return Login(f);
  if (code == "1" && f.size() == 10) return PlaceOrder(f);
  if (code == "2" && f.size() == 9) return Cancel(f);
  if (code == "200" && f.size() == 6) return MaxVolume(f);
  if (code == "16" && f.size() == 4) return CodeList(f);
  if (code == "14" && f.size() == 3) return Funds(f);
  if (code == "11" && f.size() == 4) return Orders(f);
  if (code == "13" && f.size() == 3) return Positions(f);
  if (code == "12" && f.size() == 3) return TodayDeals(f);
  if (code == "120" && f.size() == 6) return HistoryDeals(f);
  return code + "|请求格式错误,处理失败";
}

std::string TradingBook::Login(const std::vector<std::string>& f) {
  // Field 1 must be "2" or "0"; fields 2 and 3 are account and password, and field 4 is not
  // checked.
  if (f[1] != "2" && f[1] != "0") return "登录失败:请求格式错误";
  if (!Authorised(f[2], f[3])) return "登录失败:账号或密码错误";
  return "登录成功,欢迎您!";
}

std::string TradingBook::PlaceOrder(const std::vector<std::string>& f) {
  // "1", contract, quantity, price, direction, offset, "", account, password, ""
  if (!Authorised(f[7], f[8])) return "委托失败:账号或密码错误";
  const Contract* c = FindContract(f[1]);
  if (!c) return "委托失败:合约代码不存在";
  // The digit and length checks come before stoi, so it can neither throw nor overflow; the
  // quantity must be 1 to 1000.
  if (!AllDigits(f[2]) || f[2].size() > 4 || std::stoi(f[2]) < 1 || std::stoi(f[2]) > 1000)
    return "委托失败:委托数量错误";
  int64_t price = 0;
  // The price becomes an integer in the same units as limitUp, limitDown and tickSize, which the
  // next checks compare it with.
  if (!ParsePrice(f[3], c->priceDecimals, price)) return "委托失败:委托价格错误";
  if (price > c->limitUp || price < c->limitDown) return "委托失败:价格超出涨跌停板";
  if (price % c->tickSize != 0) return "委托失败:价格不是最小变动价位的整数倍";
  if (f[4] != "1" && f[4] != "2") return "委托失败:买卖方向错误";
  if (f[5] != "1" && f[5] != "2" && f[5] != "4") return "委托失败:开平标志错误";
  // The order keeps the price text as sent and a fixed time, and always starts unfilled.
  Order o{nextOrder++, "10:00:00", c->tradeCode, f[4], f[5], f[3], std::stoi(f[2]), "未成交"};
  orders.push_back(o);
  while (orders.size() > kMaxOrders) orders.pop_front();
  return "委托成功,委托号:" + std::to_string(o.number);
}

std::string TradingBook::Cancel(const std::vector<std::string>& f) {
  // "2", seven empty fields, order number
  for (size_t i = 1; i < 8; ++i)
    if (!f[i].empty()) return "撤单失败:请求格式错误";
  // At most nine digits keeps stoi within int.
  if (!AllDigits(f[8]) || f[8].size() > 9) return "撤单失败:委托号错误";
  int number = std::stoi(f[8]);
  for (auto& o : orders) {
    if (o.number != number) continue;
    // Only an unfilled order can be cancelled; otherwise the reply names its current state.
    if (o.state != "未成交") return "撤单失败:委托" + o.state;
    o.state = "已撤单";
    return "撤单成功,委托号:" + f[8];
  }
  return "撤单失败:委托不存在";
}

std::string TradingBook::MaxVolume(const std::vector<std::string>& f) {
  // "200", account, contract, direction, offset, extra
  if (!Known(f[1])) return "查询失败:账号不存在";
  const Contract* c = FindContract(f[2]);
  if (!c) return "查询失败:合约代码不存在";
  // Half the limit-up price of one lot as margin, in whole price units.
  int64_t unit = 1;
  for (int d = 0; d < c->priceDecimals; ++d) unit *= 10;
  // Example: limitUp 5000 with no decimals gives a margin of 2500, so funds of 300000 give 120
  // lots; results are clamped to 0 through 999.
  long margin = std::max<long>(1, static_cast<long>(c->limitUp / unit / 2));
  long n = std::clamp<long>(funds / margin, 0, 999);
  return std::to_string(n) + ";可委托数量";
}

std::string TradingBook::CodeList(const std::vector<std::string>& f) {
  if (!Authorised(f[1], f[2])) return "16|下载失败:账号或密码错误";
  std::string s = "16|";
  // One row per contract (trade code, name, limit up, limit down, exchange), each row ending with
  // '|'.
  for (const auto& c : Instruments())
    s += c.tradeCode + ";" + c.name + ";" + FormatPrice(c.limitUp, c.priceDecimals) + ";" +
         FormatPrice(c.limitDown, c.priceDecimals) + ";" + std::to_string(c.exchange) + "|";
  return s;
}

std::string TradingBook::Funds(const std::vector<std::string>& f) {
  // "14", "2", account
  if (f[1] != "2" || !Known(f[2])) return "14|查询失败:账号不存在";
  // A tenth of funds is frozen. Example: funds 345678 give 34567 frozen and 311111 available, each
  // printed with ".00".
  long frozen = funds / 10;
  return "14|资金余额;可用资金;冻结保证金;当前权益|" + std::to_string(funds) + ".00;" + std::to_string(funds - frozen) +
         ".00;" + std::to_string(frozen) + ".00;" + std::to_string(funds) + ".00";
}

std::string TradingBook::Orders(const std::vector<std::string>& f) {
  // "11", account, "4", ""
  if (!Known(f[1])) return "11|查询失败:账号不存在";
  std::string s = "11|委托时间;委托号;合约;买卖;开平;委托价;委托量;状态|";
  // Every row here ends with '|', unlike the replies built with Join, which have no trailing
  // separator.
  for (const auto& o : orders)
    s += o.time + ";" + std::to_string(o.number) + ";" + o.code + ";" + DirectionName(o.direction) + ";" +
         OffsetName(o.offset) + ";" + o.price + ";" + std::to_string(o.quantity) + ";" + o.state + "|";
  return s;
}

std::string TradingBook::Positions(const std::vector<std::string>& f) {
  // "13", account, ""
  if (!Known(f[1])) return "13|查询失败:账号不存在";
  std::vector<std::string> rows = {"账号;序号;合约;买卖;持仓均价;今仓;持仓量;浮动盈亏"};
  int index = 1;
  // Each of today's deals is reported as a position, numbered from 1, with today's volume equal to
  // the whole volume and a floating profit of 0.
  for (const auto& d : todayDeals)
    rows.push_back(f[1] + ";" + std::to_string(index++) + ";" + d.code + ";" + DirectionName(d.direction) + ";" +
                   d.price + ";" + std::to_string(d.quantity) + ";" + std::to_string(d.quantity) + ";0");
  return "13|" + Join(rows, '|');
}

std::string TradingBook::TodayDeals(const std::vector<std::string>& f) {
  // "12", account, "0"
  if (!Known(f[1])) return "12|查询失败:账号不存在";
  std::vector<std::string> rows = {"成交时间;成交号;合约;买卖;开平;成交价;成交量"};
  for (const auto& d : todayDeals)
    rows.push_back(d.time + ";" + std::to_string(d.number) + ";" + d.code + ";" + DirectionName(d.direction) + ";" +
                   OffsetName(d.offset) + ";" + d.price + ";" + std::to_string(d.quantity));
  return "12|" + Join(rows, '|');
}

std::string TradingBook::HistoryDeals(const std::vector<std::string>& f) {
  // "120", account, "400", start date, end date, ""
  if (!Known(f[1])) return "120|查询失败:账号不存在";
  // Both dates must be eight digits, so text comparison orders them as dates; a start after the
  // end is refused, and the bounds below are inclusive.
  if (f[3].size() != 8 || f[4].size() != 8 || !AllDigits(f[3]) || !AllDigits(f[4]) || f[3] > f[4])
    return "120|查询失败:日期错误";
  std::vector<std::string> rows = {"成交日期;成交号;合约;买卖;开平;成交价;成交量"};
  for (const auto& d : history)
    if (d.date >= f[3] && d.date <= f[4])
      rows.push_back(d.date + ";" + std::to_string(d.number) + ";" + d.code + ";" + DirectionName(d.direction) + ";" +
                     OffsetName(d.offset) + ";" + d.price + ";" + std::to_string(d.quantity));
  return "120|" + Join(rows, '|');
}

}  // namespace sim
