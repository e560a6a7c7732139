#include "screens/CMain.h"

#include <algorithm>
#include <cstdio>

#include "charts/KLineDlg.h"
#include "charts/TLineDlg.h"
#include "platform/base/Files.h"
#include "platform/base/Process.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "resources/MainDialogResources.h"
#include "screens/CSetCodeDialog.h"
#include "screens/CSetFontDialog.h"
#include "screens/CSetTitleDialog.h"
#include "screens/WindowFinder.h"
#include "session/CodeTable.h"
#include "session/QuoteMessages.h"
#include "session/TextHelpers.h"
#include "session/UsableHeight.h"

namespace screens {

using namespace platform::ui;
using platform::WString;
using platform::WStringView;

namespace {

// The pending flag of an update message's buffer.
size_t UpdateSlot(LParam l) {
  return l == static_cast<LParam>(CQuoteListFeed::kTicks) ? 1 : 0;
}

WString Ascii(const char* s) {
  WString out;
  while (*s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s++)));
  return out;
}

}  // namespace

CMain::CMain(session::CCodeTable* codes, MainSession session, Window* parent,
             std::unique_ptr<session::CQuoteClient> client, session::ReconnectPauses pauses)
    : CMyDataDialog(resources::kMainDialogTemplate, parent),
      codes_(codes),
      session_(std::move(session)),
      client_(client ? std::move(client) : std::make_unique<session::CQuoteClient>()),
      pacer_([this] { platform::ui::PostMessage(pacerTarget_.load(), WM_RECONNECT, 0, 0); }, pauses) {
  resources::RegisterMainDialogResources();
  BindControl(kListId, list_);

  OnMessage(WM_SUBSCRIBE, &CMain::OnSubscribe);
  OnMessage(WM_QUOTE_UPDATE, &CMain::OnQuoteUpdate);
  OnMessage(WM_OPEN_KLINE, &CMain::OnOpenKLine);
  OnMessage(WM_OPEN_TLINE, &CMain::OnOpenTLine);
  OnMessage(WM_FATAL_TEXT, &CMain::OnFatalText);
  OnMessage(WM_RECONNECT, &CMain::OnReconnect);
  OnNotify(kListId, NM_DBLCLK, &CMain::OnListDblClk);

  OnCommand(1023, &CMain::OnOK);
  OnCommand(32772, &CMain::OnHelp);
  OnCommand(32773, &CMain::OnAbout);
  OnCommand(32775, &CMain::OnSetSelfCodes);
  OnCommand(32776, &CMain::OnSetTitles);
  OnCommand(32867, &CMain::OnSetFont);
  OnCommand(32777, &CMain::OnSaveColumnWidths);
  OnCommand(32790, &CMain::OnRefresh);
  OnCommand(32778, &CMain::OnNews);
  OnCommand(32819, &CMain::OnSelfSelected);
  OnCommand(32897, &CMain::OnSelfSelected);
  OnCommandRange(CMarketLists::kFirstCommand, CMarketLists::kLastCommand, &CMain::OnMarketMenu);
  OnCommand(32894, &CMain::OnShowGroup0);
  OnCommand(32895, &CMain::OnShowGroup1);
  OnCommand(32896, &CMain::OnShowGroup2);
  OnCommand(32903, &CMain::OnFourthMarket);
  OnCommand(32893, &CMain::OnTrade);
  OnCommand(32891, &CMain::OnKLineButton);
  OnCommand(32892, &CMain::OnTimeShareButton);
  OnCommandRange(1047, 1063, &CMain::OnCommodityButton);
}

CMain::~CMain() {
  // However the dialog ended, no worker may call into it once it is gone.
  client_->Stop();
  pacer_.Cancel();
}

WString CMain::DataPath(WStringView name) const {
  return session_.appDir + u"\\" + WString(name);
}

bool CMain::OnInitDialog() {
  CMyDataDialog::OnInitDialog();
  ShowMaximized();
  // The list's black goes on under it: where a group hides commodity buttons
  // (and in the few pixels right of the seventh) the row stays dark.
  SetBackgroundColor(0x000000);
  MenuBar* bar = MenuBar::CreateFor(*this, resources::kMainMenuBar);

  LogFontRecord font;
  LoadFontFile(DataPath(u"Font.dat"), font);
  g_fontList.DeleteObject();
  g_fontList.CreateFontIndirect(font);
  ApplyListFont();

  list_.CreateMemDC();
  list_.SetPaintInterval(kListPaintIntervalMs);
  list_.SetExtendedStyle(list_.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_TRACKSELECT | LVS_EX_LABELTIP);

  platform::CreateFolder(DataPath(u"CodeList"));
  markets_.LoadSortMar(DataPath(u"SortMar.xml"));
  if (bar != nullptr)
    if (Menu* menu = bar->GetMenu(0)) markets_.BuildMarketMenu(*menu);

  LoadCodeFile(DataPath(u"SelfSelectCode.dat"));
  columns_.LoadTitleIds(DataPath(u"SelfSelectTitle.dat"));
  columns_.LoadAllTitles(DataPath(u"AllTitle.dat"));
  widths_.LoadWidths(DataPath(u"TitleVolumeWidth.dat"));
  // This window already stands in the session's list under its caption, so
  // a trading client starting now finds it even when it misses that one.
  OpenTradeLink();
  FindTrader();
  timeTable_.Load(DataPath(u"MarTimesEx.dat"));

  pacerTarget_.store(Handle());
  client_->StartWithKeepAlive(true);
  FillQuoteList();
  PostMessage(WM_SUBSCRIBE, 2, 0);
  return true;
}

void CMain::OnSize(WParam type, int cx, int cy) {
  CMyDataDialog::OnSize(type, cx, cy);
  if (!list_.IsCreated()) return;
  const int usable = session::GetUsableHeight(*this);
  const int h = list_.HeaderHeight();
  list_.Move({0, 0, cx, std::max(0, usable - h)});
  const int w = cx / 7;
  for (size_t i = 0; i < kButtonIds.size(); ++i)
    if (Window* b = GetDlgItem(kButtonIds[i]))
      b->Move({static_cast<int>(i) * w, usable - h, static_cast<int>(i + 1) * w, usable});
}

bool CMain::PreTranslateMessage(Message& m) {
  if (m.id == WM_KEYDOWN && m.wParam == VK_RETURN) {
    PostMessage(WM_OPEN_KLINE, 0, 0);
    return true;
  }
  if (link_.MessageId() != 0 && m.id == link_.MessageId()) {
    OnTradeLinkMessage(m.wParam, m.lParam);
    return true;
  }
  return CMyDataDialog::PreTranslateMessage(m);
}

// ---------------------------------------------------------------------------
// Real-time connection

void CMain::Connect() {
  pacer_.AttemptStarted();
  session::ConnHandle conn;
  client_->ConnectFor(session_.serverAddress, session_.serverPort, this, true, &conn);
  realtime_.store(conn.id);
  // Refused at once (the server's port closed): retried like a failed attempt.
  if (conn.id == 0) pacer_.RetryLater();
}

LResult CMain::OnSubscribe(WParam w, LParam) {
  if (w == 2) Connect();
  SubscribeRows(w != 0);
  return 0;
}

LResult CMain::OnReconnect(WParam, LParam) {
  // A retry cancelled after it was posted (refresh, exit) is not claimed.
  if (!pacer_.Claim()) return 0;
  Connect();
  SubscribeRows(true);
  return 0;
}

void CMain::SubscribeRows(bool empty) {
  session::ConnHandle conn{realtime_.load()};
  if (empty)
    client_->SendSubscribe(conn, 0, nullptr);
  else
    client_->SendSubscribe(conn, static_cast<uint16_t>(rows_.Count()), rows_.Data());
}

void CMain::OnRefresh() {
  client_->Disconnect(session::ConnHandle{realtime_.load()});
  FillQuoteList();
  // The user starts over: no retry of the old cycle, and the first pause again.
  pacer_.Cancel();
  pacer_.SignedIn();
  Connect();
}

void CMain::OnConnectResult(session::ConnHandle conn, bool ok) {
  if (!ok) {
    // The server may be restarting: try again after a growing pause, so that
    // the list becomes live again without the user's refresh.
    pacer_.RetryLater();
    return;
  }
  client_->SendLogin(conn, session_.extraText, session_.userName, session_.password, 0, session_.clientValue);
}

void CMain::OnLoginReply(session::ConnHandle conn, uint8_t result, int32_t sessionId, uint16_t, const uint16_t*) {
  if (result != 0) {
    // Wrong credentials stay wrong: the cycle ends until refresh.
    pacer_.Cancel();
    client_->Disconnect(conn);
    return;
  }
  pacer_.SignedIn();
  sessionId_.store(sessionId);
  if (session_.storeSessionId) session_.storeSessionId(sessionId);
  client_->SendSubscribe(conn, 0, nullptr);
  client_->SetKeepAlive(conn, true);
  platform::ui::PostMessage(Handle(), WM_SUBSCRIBE, 0, 0);
}

void CMain::OnData(session::ConnHandle, uint16_t kind, int length, const uint8_t* payload) {
  WParam w = 0;
  LParam l = 0;
  if (!feed_.Store(kind, length, payload, w, l)) return;
  // At most one update message per buffer waits in the queue: its handler
  // applies whatever the buffer holds by then, so pushes that come faster
  // than the list is drawn cost no queue memory and nothing is lost.
  std::atomic<bool>& pending = updatePending_[UpdateSlot(l)];
  if (pending.exchange(true)) return;
  if (!platform::ui::PostMessage(Handle(), WM_QUOTE_UPDATE, w, l)) pending.store(false);
}

void CMain::OnDisconnected(session::ConnHandle) {
  // Reopened at once when the connection lived past the first pause; a
  // server that closes every connection early is retried ever more slowly.
  pacer_.RetryLater();
}

void CMain::OnFatalMessage(session::ConnHandle conn, const WString& text) {
  if (conn.id == realtime_.load()) client_->Disconnect(conn);
  // The box belongs to the user-interface thread; the worker only hands the
  // text over and returns (it holds the engine and owner locks).
  {
    std::lock_guard guard(fatalLock_);
    fatalTexts_.push_back(text);
  }
  platform::ui::PostMessage(Handle(), WM_FATAL_TEXT, 0, 0);
}

LResult CMain::OnFatalText(WParam, LParam) {
  // One box at a time: texts that arrive while a box is up wait their turn.
  if (showingFatal_) return 0;
  showingFatal_ = true;
  for (;;) {
    WString text;
    {
      std::lock_guard guard(fatalLock_);
      if (fatalTexts_.empty()) break;
      text = std::move(fatalTexts_.front());
      fatalTexts_.pop_front();
    }
    MessageBox(this, text, u"警告", MB_OK);
    if (IsEnding()) break;
    OnOK();
    if (IsEnding()) break;
  }
  showingFatal_ = false;
  return 0;
}

LResult CMain::OnQuoteUpdate(WParam, LParam l) {
  // Cleared before the buffer is read: a push stored from now on posts anew.
  updatePending_[UpdateSlot(l)].store(false);
  // Updates that arrive while another window is in front are dropped; the
  // next push overwrites the buffers anyway.
  if (GetForegroundWindow() != Handle()) return 0;
  feed_.Apply(l, rows_, columns_, list_);
  return 0;
}

// ---------------------------------------------------------------------------
// Lists

int CMain::LoadCodeFile(WStringView path) {
  return codes_ ? rows_.LoadCodeFile(path, *codes_) : 0;
}

bool CMain::SaveCodeFile(WStringView path) const {
  return rows_.SaveCodeFile(path);
}

void CMain::LoadMarketFile(const SortSub& sub) {
  WString path = CMarketLists::CodeListPath(session_.appDir, sub);
  if (path.empty()) return;
  LoadCodeFile(path);
  FillQuoteList();
}

void CMain::OnSelfSelected() {
  if (listMode_ == 4) return;
  listMode_ = 4;
  LoadCodeFile(DataPath(u"SelfSelectCode.dat"));
  FillQuoteList();
  PostMessage(WM_SUBSCRIBE, 0, 0);
}

void CMain::OnMarketMenu(int id) {
  const SortSub* sub = markets_.FindByCommand(id);
  if (sub != nullptr) {
    LoadMarketFile(*sub);
    PostMessage(WM_SUBSCRIBE, 0, 0);
  }
  listMode_ = 5;
}

void CMain::OnShowGroup(int tag) {
  if (listMode_ == tag) return;
  listMode_ = tag;
  ShowButtonGroup(tag);
}

void CMain::ShowButtonGroup(int tag) {
  std::vector<WString> captions;
  if (!markets_.GroupCaptions(static_cast<uint16_t>(tag), captions)) return;
  for (size_t i = 0; i < kButtonIds.size(); ++i) {
    Window* b = GetDlgItem(kButtonIds[i]);
    if (b == nullptr) continue;
    if (i < captions.size()) {
      b->SetText(captions[i]);
      b->Show(true);
    } else {
      b->Show(false);
    }
  }
}

void CMain::OnCommodityButton(int id) {
  if (std::find(kButtonIds.begin(), kButtonIds.end(), id) == kButtonIds.end()) return;
  if (Window* b = GetDlgItem(id)) LoadButtonCodes(b->Text());
}

void CMain::LoadButtonCodes(const WString& caption) {
  const SortSub* sub = markets_.FindByCaption(caption);
  if (sub == nullptr) return;
  LoadMarketFile(*sub);
  PostMessage(WM_SUBSCRIBE, 0, 0);
  // The rows are a market list now, as after the menu: 自选 (or the fourth
  // market's button) must load its own list again, not find it already up.
  listMode_ = 5;
}

void CMain::OnFourthMarket() {
  if (listMode_ == 3) return;
  listMode_ = 3;
  const SortSub* sub = markets_.FirstOfItem(3);
  if (sub == nullptr) return;
  LoadMarketFile(*sub);
  OnSubscribe(0, 0);
}

// ---------------------------------------------------------------------------
// Columns

int CMain::ColumnWidthFor(const WString& caption, int storedWidth) {
  ClientDC dc(*this);
  dc.SelectFont(RealizeFont(list_.GetFont()));
  return std::max(storedWidth, dc.GetTextExtent(caption).cx + 4);
}

void CMain::FillQuoteList() {
  list_.DeleteAllItems();
  while (list_.GetColumnCount() > 0) list_.DeleteColumn(0);
  list_.SetBkColor(0x000000);
  list_.InsertColumn(0, u"  名称", LVCFMT_CENTER, widths_.GetWidth(0));
  for (int i = 0; i < rows_.Count(); ++i) {
    list_.InsertItem(i, u"");
    list_.SetCellText(i, 0, session::GbkToWide(rows_.Row(i).Name()), session::kColorPlain);
  }
  for (int k = 1; k <= columns_.ColumnCount(); ++k) {
    uint16_t id = columns_.ColumnId(k);
    WString caption = columns_.TitleTextOf(id);
    list_.InsertColumn(k, caption, LVCFMT_CENTER, ColumnWidthFor(caption, widths_.GetWidth(id)));
    for (int i = 0; i < rows_.Count(); ++i) list_.SetCellText(i, k, u"-", session::kColorUnchanged);
  }
}

void CMain::OnSaveColumnWidths() {
  widths_.SetWidth(0, static_cast<uint16_t>(list_.GetColumnWidth(0)));
  for (int k = 1; k <= columns_.ColumnCount() && k < list_.GetColumnCount(); ++k)
    widths_.SetWidth(columns_.ColumnId(k), static_cast<uint16_t>(list_.GetColumnWidth(k)));
  widths_.SaveWidths();
}

void CMain::OnSetTitles() {
  PostMessage(WM_SUBSCRIBE, 1, 0);
  CSetTitleDialog dialog(columns_, this);
  if (dialog.DoModal() == IDOK) {
    columns_.SaveTitleIds(DataPath(u"SelfSelectTitle.dat"));
    FillQuoteList();
  }
  PostMessage(WM_SUBSCRIBE, 0, 0);
}

// ---------------------------------------------------------------------------
// Self-selected codes and font

void CMain::OnSetSelfCodes() {
  PostMessage(WM_SUBSCRIBE, 1, 0);
  if (codes_ != nullptr) {
    // The saved codes go to the dialog; the rows shown stay until 保存.
    CInstrumentList saved;
    saved.LoadCodeFile(DataPath(u"SelfSelectCode.dat"), *codes_);
    CSetCodeDialog dialog(*codes_, session_.marketIds, this);
    dialog.SetCodes(saved.Data(), saved.Count());
    if (dialog.DoModal() == IDOK) {
      std::array<session::CodeRecord, CInstrumentList::kMaxRows> chosen{};
      const int n = dialog.GetCodes(chosen.data(), static_cast<int>(chosen.size()));
      rows_.Assign(chosen.data(), n);
      SaveCodeFile(DataPath(u"SelfSelectCode.dat"));
      FillQuoteList();
    }
  }
  PostMessage(WM_SUBSCRIBE, 0, 0);
}

void CMain::LoadFontFile(WStringView path, LogFontRecord& out) {
  platform::EnsureFileExists(path);
  std::string bytes;
  platform::ReadWholeFile(path, bytes);
  out = ReadFontRecord(bytes, platform::kLogPixelsPerInch);
}

bool CMain::SaveFontFile(WStringView path, const LogFontRecord& description) {
  // A crash while saving keeps the old font rather than an empty file.
  return platform::WriteFileAtomic(
      path, std::string_view(reinterpret_cast<const char*>(description.bytes.data()), description.bytes.size()));
}

void CMain::ApplyListFont() {
  ForEachDescendant(Handle(), SetFontProc, &g_fontList);
  // The buttons' row and the list's height follow the header's height.
  const platform::Rect client = ClientRect();
  OnSize(SIZE_RESTORED, client.Width(), client.Height());
}

void CMain::OnSetFont() {
  CSetFontDialog dialog(g_fontList.GetLogFont(), nullptr);
  if (dialog.DoModal() != IDOK) return;
  LogFontRecord chosen;
  dialog.GetLogFont(chosen);
  g_fontList.DeleteObject();
  g_fontList.CreateFontIndirect(chosen);
  ApplyListFont();
  SaveFontFile(DataPath(u"Font.dat"), chosen);
}

// ---------------------------------------------------------------------------
// Commands

int CMain::SelectedRow() const {
  int mark = const_cast<CColorListCtrl&>(list_).GetSelectionMark();
  return (mark >= 0 && mark < rows_.Count()) ? mark : -1;
}

void CMain::OpenChartDialog(bool kLine) {
  int row = SelectedRow();
  if (row < 0) {
    MessageBox(this, u"请选择品种!", u"提示!", MB_OK);
    return;
  }
  session::MarketTimeRecord times;
  const session::CodeRecord& code = rows_.Row(row);
  if (!timeTable_.Find(code.Market(), code.QuoteCode(), times)) return;
  RunChartDialog(kLine, row, times);
}

void CMain::RunChartDialog(bool kLine, int row, const session::MarketTimeRecord& times) {
  PostMessage(WM_SUBSCRIBE, 1, 0);
  session::ConnHandle conn{realtime_.load()};
  MainSession chartSession = session_;
  chartSession.storeSessionId = [this, store = session_.storeSessionId](int32_t id) {
    sessionId_.store(id);
    if (store) store(id);
  };
  std::unique_ptr<charts::CChartDialog> dialog;
  if (kLine)
    dialog = std::make_unique<charts::CKLineDlg>(*client_, conn, rows_.Row(row), times, std::move(chartSession),
                                                 sessionId_.load(), this);
  else
    dialog = std::make_unique<charts::CTLineDlg>(*client_, conn, rows_.Row(row), times, std::move(chartSession),
                                                 sessionId_.load(), this);
  client_->SetConnOwner(conn, dialog.get());
  // Read after the hand-over, so that a close on the way reaches one owner
  // or the other. A retry of the main dialog's own would open a second
  // connection inside the chart's loop: the chart reconnects instead.
  if (pacer_.Cancel() || realtime_.load() == 0) dialog->SetConnectionLost();
  const int result = dialog->DoModal();
  BeforeChartHandBack(*dialog);
  conn = dialog->GetConnection();
  realtime_.store(conn.id);
  client_->SetConnOwner(conn, this);
  // Read after the take-back: a close from now on reaches this dialog. A
  // replacement the chart was still opening is dropped, not left signed in
  // beside the one opened here.
  if (dialog->ConnectionLost()) {
    client_->Disconnect(conn);
    Connect();
  }
  if (result == IDOK) {
    // Each chart ends so only through its command for the other one.
    PostMessage(kLine ? WM_OPEN_TLINE : WM_OPEN_KLINE, 0, 0);
    return;
  }
  const WString command = dialog->GetTradeCommand();
  if (!command.empty()) SendToTrader(command);
  PostMessage(WM_SUBSCRIBE, 0, 0);
}

LResult CMain::OnOpenKLine(WParam, LParam) {
  OpenChartDialog(true);
  return 0;
}

LResult CMain::OnOpenTLine(WParam, LParam) {
  OpenChartDialog(false);
  return 0;
}

// ---------------------------------------------------------------------------
// Link with the trading client

void CMain::OpenTradeLink() {
  link_.Open();
}

void CMain::CloseTradeLink() {
  link_.Close();
}

void CMain::FindTrader() {
  if (link_.FindPeer() != 0) link_.PostToPeer(COMM_ATTACH, static_cast<LParam>(Handle()));
}

void CMain::OnTradeLinkMessage(WParam code, LParam value) {
  switch (code) {
    case COMM_ATTACH:
      // Only a trading client's main window that runs: any other value
      // would make later commands vanish into a window that never reads them.
      link_.Attach(value);
      break;
    case COMM_ACTIVATE:
      SetForegroundWindow(Handle());
      break;
    case COMM_DETACH:
      link_.ForgetPeer();
      break;
    default:
      break;
  }
}

void CMain::SendToTrader(const WString& command) {
  if (link_.Peer() != 0) {
    // A trading client that ended without a word (its Cancel, a crash) must
    // not swallow the command: it goes to a new one instead.
    if (link_.IsPeerWindow(link_.Peer())) {
      size_t bytes = 0;
      if (!link_.WriteCommand(command, bytes)) {
        // No block to carry it: a stale command must not be read in its
        // place, so nothing is announced; the trading client comes forward.
        SetForegroundWindow(link_.Peer());
        return;
      }
      if (link_.PostToPeer(COMM_ACTIVATE, static_cast<LParam>(bytes))) return;
    }
    link_.ForgetPeer();
  }
  platform::StartProgram(DataPath(u"Orlinth.exe"), command);
}

void CMain::OnTrade() {
  WString command;
  if (int row = SelectedRow(); row >= 0) {
    const session::CodeRecord& code = rows_.Row(row);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s|%d|%s|%s|%s", "Entrust", code.Market(), std::string(code.TradeCode()).c_str(),
                  "B", "0");
    command = session::GbkToWide(std::string_view(buf));
  }
  SendToTrader(command);
}

LResult CMain::OnListDblClk(const ItemActivate& n) {
  if (n.item < 0 || n.item >= rows_.Count() || n.subItem < 0 || n.subItem > columns_.ColumnCount()) return 0;
  const session::CodeRecord& code = rows_.Row(n.item);
  if (n.subItem >= 1) {
    const uint16_t id = columns_.ColumnId(n.subItem);
    if ((id == session::kColBid || id == session::kColAsk) && code.Market() >= 1 && code.Market() <= 4) {
      WString command = u"Entrust|" + Ascii(std::to_string(code.Market()).c_str()) + u"|" +
                        session::GbkToWide(code.TradeCode()) + (id == session::kColBid ? u"|C|" : u"|B|") +
                        list_.GetItemText(n.item, n.subItem);
      SendToTrader(command);
      return 0;
    }
  }
  PostMessage(WM_OPEN_TLINE, 0, 0);
  return 0;
}

void CMain::OnNews() {
  WString server = session_.newsServer.empty() ? u"http://" + session_.serverAddress : session_.newsServer;
  platform::StartProgram(u"\\windows\\iexplore.exe", server + u"/pdanew/index.php");
}

void CMain::OnHelp() {
  if (session_.showHelp) session_.showHelp();
}

void CMain::OnAbout() {
  if (session_.showAbout) session_.showAbout();
}

void CMain::OnOK() {
  if (MessageBox(this, u"确定要退出Tarvo无线行情吗?", u"提示", MB_YESNO) != IDYES) return;
  client_->Stop();
  pacer_.Cancel();
  CloseTradeLink();
  if (link_.Peer() != 0) link_.PostToPeer(COMM_DETACH, 0);
  EndDialog(IDOK);
}

}  // namespace screens
