#pragma once
// The trading client's end of the link with the quote client, kept apart from
// the order-entry dialog that owns it: the dialog hands it its window and the
// few things a trade command changes on the screen, and routes the link
// message, its caption OK and its exit command here.
//
// Everything runs on the user-interface thread of the trading client.
#include "platform/base/Strings.h"
#include "platform/ui/MessageQueue.h"
#include "screens/TradeLink.h"

namespace platform::ui {
class Window;
}

namespace trading {

class CTradeCommLink {
 public:
  // What a trade command fills in on the order entry.
  class Target {
   public:
    virtual ~Target() = default;
    virtual void SetContractText(const platform::WString& text) = 0;
    // Selects 买入 (buy) or 卖出 in the direction box.
    virtual void SelectDirection(bool buy) = 0;
    virtual void FocusContract() = 0;
    virtual void FocusPrice() = 0;
    virtual void SetPriceText(const platform::WString& text) = 0;
  };

  // `window`: the order-entry dialog, the window the quote client talks to.
  CTradeCommLink(platform::ui::Window& window, Target& target) : window_(window), target_(target) {}

  // Registers the message, finds a running quote client, opens the block and
  // tells the quote client this window (the window already stands in the
  // session's list under its caption).
  void Open();
  // Unmaps and closes the block; posts nothing.
  void Close();

  // The link message of this program; PreTranslateMessage consumes it.
  bool IsLinkMessage(const platform::ui::Message& m) const;
  void OnCommMessage(platform::ui::WParam code, platform::ui::LParam value);
  // Fills the order entry from a command (the block's or the command line's);
  // anything that is not a trade command is ignored. The price and its focus
  // follow as a queued step of this thread.
  void ApplyEntrustCommand(platform::WStringView text);

  // The caption's OK: true when the window went behind a running quote client
  // (it was minimised and the quote client asked forward); false when there
  // is none (any more), and the dialog ends as its Cancel ends it.
  bool OnOK();
  // The exit command, before the dialog ends: tells a known quote client.
  void OnExit();

  const screens::CTradeLink& Link() const { return link_; }

 private:
  platform::ui::Window& window_;
  Target& target_;
  screens::CTradeLink link_{screens::kQuoteMainTitle};
};

}  // namespace trading
