#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/ui/Ui.h"
#include "platform/ui/Window.h"
#include "screens/TradeLink.h"
#include "tests/screens/link/LinkSession.h"
#include "trading/EntrustCommand.h"
#include "trading/dialogs/TradeCommLink.h"

namespace {

using platform::WString;
using platform::ui::LParam;
using platform::ui::Message;
using platform::ui::WParam;
using namespace screens;
using trading::CTradeCommLink;

TEST(EntrustCommand, TakesFiveOrMoreFieldsWithEntrustAndReadsOnlyBAsABuy) {
  struct Case {
    const char16_t* text;
    bool taken;
    const char16_t* contract;
    bool buy;
    const char16_t* price;
  };
  const Case cases[] = {
      {u"Entrust|1|cu0805|B|17890", true, u"cu0805", true, u"17890"},
      {u"Entrust|3|黄金0812|C|235.50", true, u"黄金0812", false, u"235.50"},
      {u"Entrust|1|cu0805|S|0", true, u"cu0805", false, u"0"},
      {u"Entrust|1|cu0805|b|0", true, u"cu0805", false, u"0"},   // exactly "B"
      {u"Entrust|1|cu0805|B |0", true, u"cu0805", false, u"0"},  // no trimming
      {u"Entrust|x|cu0805|B|0|more|fields", true, u"cu0805", true, u"0"},
      {u"Entrust|1|cu0805|B|", true, u"cu0805", true, u""},  // trailing separator: empty price
      {u"xEntrustx|||B|1", true, u"", true, u"1"},           // "Entrust" anywhere
      {u"Buy|1|cu0805|B|0|Entrust", true, u"cu0805", true, u"0"},
      {u"Entrust|1|cu0805|B", false, u"", false, u""},  // four fields
      {u"Order|1|cu0805|B|0", false, u"", false, u""},
      {u"entrust|1|cu0805|B|0", false, u"", false, u""},
      {u"", false, u"", false, u""},
      {u"||||", false, u"", false, u""},  // five empty fields, yet no "Entrust"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.text));
    const auto order = trading::ParseEntrustCommand(c.text);
    ASSERT_EQ(order.has_value(), c.taken);
    if (!order) continue;
    EXPECT_EQ(order->contract, c.contract);
    EXPECT_EQ(order->buy, c.buy);
    EXPECT_EQ(order->price, c.price);
  }
}

// The order entry as a trade command changes it.
class FakeOrderEntry : public CTradeCommLink::Target {
 public:
  std::vector<std::string> calls;
  void SetContractText(const WString& t) override { calls.push_back("contract " + platform::WideToUtf8(t)); }
  void SelectDirection(bool buy) override { calls.push_back(buy ? "买入" : "卖出"); }
  void FocusContract() override { calls.push_back("focus contract"); }
  void FocusPrice() override { calls.push_back("focus price"); }
  void SetPriceText(const WString& t) override { calls.push_back("price " + platform::WideToUtf8(t)); }
};

// The order dialog's window, routing the link message as the dialog does.
class OrderWindow : public platform::ui::Window {
 public:
  CTradeCommLink* link = nullptr;
  int linkMessages = 0;
  bool PreTranslateMessage(Message& m) override {
    if (link != nullptr && link->IsLinkMessage(m)) {
      ++linkMessages;
      link->OnCommMessage(m.wParam, m.lParam);
      return true;
    }
    return Window::PreTranslateMessage(m);
  }
};

// Wakes the loop now and then, so that a condition is looked at again even
// when nothing arrives; never takes the front.
class Waker : public platform::ui::Window {
 public:
  Waker() {
    Create(u"Waker", u"", 0, {0, 0, 1, 1}, nullptr, 0);
    SetTimer(1, 20);
  }
  bool TakesForeground() const override { return false; }
};

class TradeCommLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    linktest::JoinTestSession();
    ASSERT_TRUE(
        window.Create(kMainWindowClass, kTradeMainTitle, platform::ui::WS_VISIBLE, {0, 0, 240, 320}, nullptr, 0));
    link = std::make_unique<CTradeCommLink>(window, entry);
    window.link = link.get();
  }
  void TearDown() override {
    window.link = nullptr;
    link->Close();
    window.Destroy();
  }

  // Runs this thread's messages until `done` holds; false after the deadline.
  bool PumpUntil(const std::function<bool()>& done) {
    Waker waker;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kAnswerTimeoutMs);
    bool timedOut = false;
    platform::ui::RunModalLoop([&] {
      timedOut = std::chrono::steady_clock::now() > deadline;
      return done() || timedOut;
    });
    return !timedOut;
  }
  std::string Id() const { return std::to_string(link->Link().MessageId()); }
  // The quote client's side: writes a command and announces it.
  void SendCommand(linktest::PeerWindow& quote, const WString& command) {
    CTradeLink writer(kTradeMainTitle);
    writer.Open();
    size_t bytes = 0;
    ASSERT_TRUE(writer.WriteCommand(command, bytes));
    const int before = window.linkMessages;
    ASSERT_TRUE(quote.Post(window.Handle(), link->Link().MessageId(), COMM_ACTIVATE, static_cast<int64_t>(bytes)));
    ASSERT_TRUE(PumpUntil([&] { return window.linkMessages > before; }));
    Settle();
  }
  // Runs what this thread has queued so far (the steps a command queued).
  void Settle() {
    bool ran = false;
    platform::ui::MessageQueue::Current()->PostTask([&] { ran = true; });
    ASSERT_TRUE(PumpUntil([&] { return ran; }));
  }

  OrderWindow window;
  FakeOrderEntry entry;
  std::unique_ptr<CTradeCommLink> link;
};

TEST_F(TradeCommLinkTest, AnnouncesItselfAndFillsTheOrderEntryFromTheBlock) {
  linktest::PeerWindow quote;
  quote.Start("Dialog", "Tarvo无线");
  link->Open();
  EXPECT_EQ(link->Link().Peer(), quote.Handle());
  EXPECT_EQ(quote.NextMessage(), Id() + " 0 " + std::to_string(window.Handle()));  // COMM_ATTACH

  SendCommand(quote, u"Entrust|1|cu0805|B|17890");
  EXPECT_EQ(entry.calls,
            (std::vector<std::string>{"contract cu0805", "买入", "focus contract", "focus price", "price 17890"}));
  EXPECT_EQ(platform::ui::GetForegroundWindow(), window.Handle());

  // Commands that are no trade command change nothing; the window still comes forward.
  struct Case {
    WString command;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {u"Entrust|1|cu0805|B", {}},
      {u"Order|1|cu0805|B|0", {}},
      {u"Entrust|2|al0805|S|15000", {"contract al0805", "卖出", "focus contract", "focus price", "price 15000"}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.command));
    entry.calls.clear();
    platform::ui::SetForegroundWindow(0);
    SendCommand(quote, c.command);
    EXPECT_EQ(entry.calls, c.calls);
    EXPECT_EQ(platform::ui::GetForegroundWindow(), window.Handle());
  }

  // A block without any zero character is read to its end and no further.
  {
    platform::SharedMemory raw;
    ASSERT_TRUE(raw.Open(kShareMemName, kShareMemSize));
    const WString command = u"Entrust|1|cu0805|B|";
    WString text = command + WString(256 - command.size(), u'9');
    std::vector<uint8_t> block(raw.Size());
    for (size_t i = 0; i < 256; ++i) {
      block[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
      block[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    ASSERT_TRUE(raw.Write(block.data()));
    entry.calls.clear();
    const int before = window.linkMessages;
    ASSERT_TRUE(quote.Post(window.Handle(), link->Link().MessageId(), COMM_ACTIVATE, 512));
    ASSERT_TRUE(PumpUntil([&] { return window.linkMessages > before; }));
    Settle();
    ASSERT_EQ(entry.calls.size(), 5u);
    EXPECT_EQ(entry.calls.back(), "price " + std::string(256 - command.size(), '9'));
  }
}

TEST_F(TradeCommLinkTest, TakesOnlyARunningQuoteClientAsItsPeer) {
  link->Open();
  EXPECT_EQ(link->Link().Peer(), 0u);
  linktest::PeerWindow quote, other, second;
  quote.Start("Dialog", "Tarvo无线");
  other.Start("Dialog", "无线交易");
  const uint32_t id = link->Link().MessageId();
  auto attach = [&](linktest::PeerWindow& from, int64_t value) {
    const int before = window.linkMessages;
    ASSERT_TRUE(from.Post(window.Handle(), id, COMM_ATTACH, value));
    ASSERT_TRUE(PumpUntil([&] { return window.linkMessages > before; }));
  };
  attach(quote, other.Handle());  // forged: a window of another title
  EXPECT_EQ(link->Link().Peer(), 0u);
  attach(quote, 12345);  // no window at all
  EXPECT_EQ(link->Link().Peer(), 0u);
  attach(quote, quote.Handle());
  EXPECT_EQ(link->Link().Peer(), quote.Handle());
  second.Start("Dialog", "Tarvo无线");
  attach(second, second.Handle());  // a later start replaces the first
  EXPECT_EQ(link->Link().Peer(), second.Handle());
  attach(other, other.Handle());
  EXPECT_EQ(link->Link().Peer(), second.Handle());

  // The quote client's exit: forgotten, this window in front, and OK ends.
  platform::ui::SetForegroundWindow(0);
  const int before = window.linkMessages;
  ASSERT_TRUE(second.Post(window.Handle(), id, COMM_DETACH, 0));
  ASSERT_TRUE(PumpUntil([&] { return window.linkMessages > before; }));
  EXPECT_EQ(link->Link().Peer(), 0u);
  EXPECT_EQ(platform::ui::GetForegroundWindow(), window.Handle());
  EXPECT_FALSE(link->OnOK());
}

TEST_F(TradeCommLinkTest, OkHidesBehindARunningQuoteClientAndEndsWithoutOne) {
  linktest::PeerWindow quote;
  quote.Start("Dialog", "Tarvo无线");
  link->Open();
  ASSERT_EQ(quote.NextMessage(), Id() + " 0 " + std::to_string(window.Handle()));

  ASSERT_TRUE(link->OnOK());
  EXPECT_EQ(quote.NextMessage(), Id() + " 2 0");  // COMM_ACTIVATE: the quote client comes forward
  ASSERT_TRUE(PumpUntil([&] { return !window.IsVisible(); }));

  // A command brings it back.
  SendCommand(quote, u"Entrust|1|cu0805|B|0");
  EXPECT_TRUE(window.IsVisible());
  EXPECT_EQ(platform::ui::GetForegroundWindow(), window.Handle());

  // The exit command tells the quote client.
  link->OnExit();
  EXPECT_EQ(quote.NextMessage(), Id() + " 99 0");

  // The quote client ended without a word (its Cancel, a crash): OK must not
  // hide this program behind nothing.
  quote.Kill();
  EXPECT_FALSE(link->OnOK());
  EXPECT_EQ(link->Link().Peer(), 0u);
  EXPECT_TRUE(window.IsVisible());
}

// A flood of trade commands costs the user-interface thread no pauses: each
// is taken at once, and its price follows as a queued step, in order.
TEST_F(TradeCommLinkTest, AFloodOfCommandsIsTakenWithoutPausingTheThread) {
  constexpr int kCommands = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCommands; ++i)
    link->ApplyEntrustCommand(u"Entrust|1|cu0805|B|" + platform::Utf8ToWide(std::to_string(i)));
  // A pause of even a few milliseconds each would add up to seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kCommands * 5));
  EXPECT_EQ(entry.calls.size(), 3u * kCommands) << "the price waits for its turn";
  Settle();
  ASSERT_EQ(entry.calls.size(), 5u * kCommands);
  EXPECT_EQ(entry.calls.back(), "price " + std::to_string(kCommands - 1));
  EXPECT_EQ(entry.calls[3 * kCommands], "focus price");

  // A step still queued when the order entry ends is dropped.
  entry.calls.clear();
  link->ApplyEntrustCommand(u"Entrust|1|cu0805|B|1");
  window.link = nullptr;
  window.Destroy();
  Settle();
  EXPECT_EQ(entry.calls, (std::vector<std::string>{"contract cu0805", "买入", "focus contract"}));
}

}  // namespace
