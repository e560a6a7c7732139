#include "trading/dialogs/TradeCommLink.h"

#include "platform/ui/Ui.h"
#include "platform/ui/Window.h"
#include "trading/EntrustCommand.h"

namespace trading {

using platform::WStringView;
using platform::ui::LParam;
using platform::ui::WParam;
using screens::COMM_ACTIVATE;
using screens::COMM_ATTACH;
using screens::COMM_DETACH;

void CTradeCommLink::Open() {
  link_.Open();
  if (link_.FindPeer() != 0) link_.PostToPeer(COMM_ATTACH, static_cast<LParam>(window_.Handle()));
}

void CTradeCommLink::Close() {
  link_.Close();
}

bool CTradeCommLink::IsLinkMessage(const platform::ui::Message& m) const {
  return link_.MessageId() != 0 && m.id == link_.MessageId();
}

void CTradeCommLink::OnCommMessage(WParam code, LParam value) {
  switch (code) {
    case COMM_ATTACH:
      // Only a quote client's main window that runs; anything else would
      // keep this program hidden behind nothing on its OK.
      link_.Attach(value);
      break;
    case COMM_ACTIVATE:
      // The byte count is not needed: the text ends at its zero character.
      ApplyEntrustCommand(link_.ReadCommand());
      platform::ui::SetForegroundWindow(window_.Handle());
      break;
    case COMM_DETACH:
      link_.ForgetPeer();
      platform::ui::SetForegroundWindow(window_.Handle());
      break;
    default:
      break;
  }
}

void CTradeCommLink::ApplyEntrustCommand(WStringView text) {
  const auto order = ParseEntrustCommand(text);
  if (!order) return;
  target_.SetContractText(order->contract);
  target_.SelectDirection(order->buy);
  // Leaving the contract box looks the contract up and subscribes its
  // quotes. The price follows as a step of its own, after whatever that
  // queued, so that the box settles without this thread ever pausing: the
  // quote client (or another program) may send these as fast as it likes.
  target_.FocusContract();
  const platform::ui::WindowHandle window = window_.Handle();
  Target* target = &target_;
  platform::ui::MessageQueue::Current()->PostTask([window, target, price = order->price] {
    if (!platform::ui::IsWindow(window)) return;  // the order entry ended meanwhile
    target->FocusPrice();
    target->SetPriceText(price);
  });
}

bool CTradeCommLink::OnOK() {
  // A quote client that ended without a word (its Cancel, a crash) must not
  // leave this program hidden behind nothing.
  if (link_.Peer() != 0 && !link_.IsPeerWindow(link_.Peer())) link_.ForgetPeer();
  if (link_.Peer() == 0) return false;
  if (!link_.PostToPeer(COMM_ACTIVATE, 0)) {
    link_.ForgetPeer();
    return false;
  }
  // Hidden before this handler returns, so that a command the quote client
  // sends back at once (which brings this window forward) is handled after it.
  platform::ui::MinimizeWindow(window_.Handle());
  return true;
}

void CTradeCommLink::OnExit() {
  if (link_.Peer() != 0) link_.PostToPeer(COMM_DETACH, 0);
}

}  // namespace trading
