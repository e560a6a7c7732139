#pragma once
// The trading test server's accounts, contracts, orders, positions and deals,
// and the reply text for each request line.
//
// The contracts, their limits and price steps are the catalogue's, the same
// the quote server serves; what is generated (funds, orders, positions,
// deals) follows from the seed, so two servers with one seed answer alike.
// Replies are UTF-8 here; the server sends them in GBK.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/catalogue/Catalogue.h"

namespace sim {

class TradingBook {
 public:
  explicit TradingBook(uint64_t seed);

  void AddAccount(const std::string& account, const std::string& password);

  // The reply to one request line, given as its fields (UTF-8, without the
  // line end). With `refuse` every request gets its refusal.
  std::string Reply(const std::vector<std::string>& fields, bool refuse);

  // A contract is an instrument of the catalogue, named by its trading code.
  using Contract = Instrument;

  // Most orders kept; older ones are dropped so that long runs stay bounded.
  static constexpr size_t kMaxOrders = 500;

 private:
  struct Order {
    int number = 0;
    std::string time, code, direction, offset, price;  // price as typed
    int quantity = 0;
    std::string state;
  };
  struct Deal {
    std::string date, time;
    int number = 0;
    std::string code, direction, offset;
    std::string price;
    int quantity = 0;
  };

  bool Authorised(const std::string& account, const std::string& password) const;
  bool Known(const std::string& account) const;
  const Contract* FindContract(const std::string& code) const;
  uint64_t Next();

  std::string Login(const std::vector<std::string>& f);
  std::string PlaceOrder(const std::vector<std::string>& f);
  std::string Cancel(const std::vector<std::string>& f);
  std::string MaxVolume(const std::vector<std::string>& f);
  std::string CodeList(const std::vector<std::string>& f);
  std::string Funds(const std::vector<std::string>& f);
  std::string Orders(const std::vector<std::string>& f);
  std::string Positions(const std::vector<std::string>& f);
  std::string TodayDeals(const std::vector<std::string>& f);
  std::string HistoryDeals(const std::vector<std::string>& f);

  std::mutex lock;
  uint64_t state;
  std::map<std::string, std::string> accounts;
  std::deque<Order> orders;
  int nextOrder = 1;
  std::vector<Deal> todayDeals;
  std::vector<Deal> history;
  long funds = 0;
};

}  // namespace sim
