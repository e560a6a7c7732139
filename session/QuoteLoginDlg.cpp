/*
 * Implements the sign-in dialog. OnInitDialog loads the server sites from the XML list and refills
 * the fields from the saved login record. OnSize and Layout place each control by fractions of the
 * client width and the usable height. OnLogin copies the fields into the session values, saves the
 * record and runs the blocking sign-in exchange, with SetStatus repainting each step. The dialog
 * ends with IDOK only after a successful exchange; leaving it through OnOK or the exit command
 * ends it with IDCANCEL.
 */
#include "session/QuoteLoginDlg.h"

#include <cerrno>
#include <cstdlib>

#include "platform/base/CodePage.h"
#include "platform/base/Process.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Image.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "session/CodeTable.h"
#include "session/InternetConnection.h"
#include "session/LoginRecord.h"
#include "session/QuoteApp.h"
#include "session/SignInExchange.h"
#include "session/TextHelpers.h"
#include "session/XmlDocument.h"

namespace session {

namespace ui = platform::ui;
using platform::WString;

namespace {

// Background colour that OnCtlColor hands to static controls, together with transparent text, so
// labels sit on the stretched picture.
constexpr platform::COLORREF kStaticBrush = platform::Rgb(198, 223, 255);

// Each control's rectangle as left, top, right and bottom fractions: one set for a screen taller
// than wide, one for any other screen.
struct Fractions {
  int id;
  double upright[4];
  double sideways[4];
};

// Control rectangles as fractions of the client width and the usable height.
constexpr Fractions kLayout[] = {
    {IDC_USER_LABEL, {0.15, 0.40, 0.35, 0.48}, {0.35, 0.15, 0.50, 0.25}},
    {IDC_PASSWORD_LABEL, {0.15, 0.50, 0.35, 0.58}, {0.35, 0.30, 0.50, 0.40}},
    {IDC_USER_NAME, {0.37, 0.40, 0.68, 0.48}, {0.51, 0.15, 0.75, 0.25}},
    {IDC_PASSWORD, {0.37, 0.50, 0.68, 0.58}, {0.51, 0.30, 0.75, 0.40}},
    {IDC_LOGIN, {0.70, 0.40, 0.90, 0.48}, {0.77, 0.15, 0.92, 0.25}},
    {IDC_TRADE, {0.70, 0.50, 0.90, 0.58}, {0.77, 0.30, 0.92, 0.40}},
    {IDC_SAVE_BOX, {0.15, 0.62, 0.68, 0.70}, {0.35, 0.48, 0.75, 0.58}},
    {IDC_HIDDEN_COMBO, {0.35, 0.74, 0.68, 0.82}, {0.50, 0.65, 0.75, 0.75}},
    {IDC_STATUS, {0.10, 0.86, 0.90, 0.94}, {0.35, 0.80, 0.90, 0.90}},
    {IDC_SITE_1, {0.15, 0.74, 0.40, 0.82}, {0.35, 0.65, 0.53, 0.75}},
    {IDC_SITE_2, {0.42, 0.74, 0.67, 0.82}, {0.54, 0.65, 0.72, 0.75}},
    {IDC_SITE_3, {0.69, 0.74, 0.94, 0.82}, {0.73, 0.65, 0.91, 0.75}},
};

// A square screen counts as sideways; the result picks both the layout fractions and the
// background picture.
bool ScreenIsUpright() {
  return ui::GetSystemMetrics(ui::SM_CXSCREEN) < ui::GetSystemMetrics(ui::SM_CYSCREEN);
}

// The login record keeps its texts as ANSI code page bytes; this turns them back into dialog text.
WString FromAnsi(const std::string& bytes) {
  return platform::MultiByteToWide(platform::kCpAnsi, bytes);
}

}  // namespace

int ParsePortText(platform::WStringView text) {
  std::string narrow = platform::WideToUtf8(text);
  const char* begin = narrow.c_str();
  char* end = nullptr;
  errno = 0;
  // Base 0 lets strtol pick the base: "8080" and "0x1F90" both give 8080, and "010" gives 8.
  long v = std::strtol(begin, &end, 0);
  // No digits, or a value out of range for long, gives 0; text after the digits is ignored, so
  // "80ab" gives 80.
  if (end == begin || errno == ERANGE) return 0;
  return static_cast<int>(v);
}

std::vector<ServerEntry> LoadServerList(platform::WStringView path) {
  std::vector<ServerEntry> list;
  CXmlDocument doc;
  if (!doc.LoadFile(path)) return list;
  // The first FindChild makes the root element current, whatever its name.
  while (doc.FindChild(u"Item")) {
    ServerEntry e;
    // An Item that cannot be entered still adds an empty entry, so site indices follow the order
    // of the Item elements.
    if (doc.EnterChild()) {
      e.name = doc.GetAttribute(u"Name");
      if (doc.FindChild(u"Add")) e.address = doc.GetChildText();
      if (doc.FindChild(u"Port")) e.port = ParsePortText(doc.GetChildText());
      // Steps back out of the Item before the loop looks for the next one.
      doc.LeaveElement();
    }
    list.push_back(std::move(e));
  }
  return list;
}

// Example: a screen 320 pixels high with a 26-pixel menu bar gives 268.
int GetUsableHeight(const ui::Window& window) {
  int height = ui::GetSystemMetrics(ui::SM_CYSCREEN);
  if (ui::MenuBar::Of(window.Handle())) height -= 2 * ui::MenuBar::Height();
  return height;
}

// Binds the buttons, the focus events of the three edits and the menu commands; the about and help
// commands go through static members that the main dialog also uses.
CQuoteLoginDlg::CQuoteLoginDlg(CCodeTable& table, ui::Window* parent) : Dialog(IDD_QUOTE_LOGIN, parent), table_(table) {
  OnControl(IDC_LOGIN, ui::BN_CLICKED, &CQuoteLoginDlg::OnLogin);
  OnControl(IDC_TRADE, ui::BN_CLICKED, &CQuoteLoginDlg::OnTrade);
  for (int id : {IDC_EXTRA_TEXT, IDC_PASSWORD, IDC_USER_NAME}) {
    OnControl(id, ui::EN_SETFOCUS, &CQuoteLoginDlg::OnEditSetFocus);
    OnControl(id, ui::EN_KILLFOCUS, &CQuoteLoginDlg::OnEditKillFocus);
  }
  OnCommand(ID_LOGIN_ABOUT, &CQuoteLoginDlg::OnAboutCommand);
  OnCommand(ID_ONLINE_UPGRADE, &CQuoteLoginDlg::OnOnlineUpgrade);
  OnCommand(ID_HELP_TOPICS, &CQuoteLoginDlg::OnHelpCommand);
  OnCommand(ID_LOGIN_EXIT, &CQuoteLoginDlg::OnExit);
}

bool CQuoteLoginDlg::OnInitDialog() {
  ui::MenuBar::CreateFor(*this, IDR_LOGIN_MENUBAR);
  servers_ = LoadServerList(DataPath(u"ServerInfo.xml"));

  LoginRecord record;
  LoadLoginRecord(DataPath(u"HQInfo.dat"), record);
  // Fields and the save box are restored only when the flag was saved as set; the site is restored
  // either way.
  if (record.saveFlag) {
    SetDlgItemText(IDC_EXTRA_TEXT, FromAnsi(record.extraText));
    SetDlgItemText(IDC_USER_NAME, FromAnsi(record.userName));
    SetDlgItemText(IDC_PASSWORD, FromAnsi(record.password));
    CheckDlgButton(IDC_SAVE_BOX, ui::BST_CHECKED);
  }
  // An index outside 0..2 falls back to the first site.
  int site = record.siteIndex >= 0 && record.siteIndex <= 2 ? record.siteIndex : 0;
  // The three site ids are consecutive, so adding the index selects the matching radio button.
  CheckRadioButton(IDC_SITE_1, IDC_SITE_3, IDC_SITE_1 + site);
  return true;
}

void CQuoteLoginDlg::OnOK() {
  // Leaving the dialog any other way than by signing in ends the program.
  EndDialog(ui::IDCANCEL);
}

void CQuoteLoginDlg::OnExit() {
  OnOK();
}

void CQuoteLoginDlg::OnSize(ui::WParam, int cx, int) {
  // The height comes from the screen and the menu bar, not from the cy argument.
  Layout(cx, GetUsableHeight(*this));
}

void CQuoteLoginDlg::Layout(int width, int height) {
  const bool upright = ScreenIsUpright();
  for (const Fractions& f : kLayout) {
    ui::Window* w = GetDlgItem(f.id);
    if (!w) continue;
    // Example: width 240 and height 268 on an upright screen put the user label at 36,107 to
    // 84,128.
    const double* r = upright ? f.upright : f.sideways;
    w->Move({static_cast<int>(width * r[0]), static_cast<int>(height * r[1]), static_cast<int>(width * r[2]),
             static_cast<int>(height * r[3])},
            w->IsVisible());  // a hidden control is placed but not painted
  }
  // Makes Draw repaint the picture beneath the moved controls.
  Invalidate();
}

void CQuoteLoginDlg::Draw(platform::DeviceContext& dc) {
  platform::Bitmap picture;
  // The picture is loaded from disk on every paint; a missing, unreadable or empty picture leaves
  // the background unpainted.
  if (!platform::LoadJpeg(DataPath(ScreenIsUpright() ? u"login.jpg" : u"loginV.jpg"), picture)) return;
  if (picture.Width() <= 0 || picture.Height() <= 0) return;
  platform::DeviceContext source(&picture);
  platform::Rect client = ClientRect();
  // The whole picture is stretched over the client area, so its aspect ratio is not kept.
  dc.StretchBlt(0, 0, client.Width(), client.Height(), source, 0, 0, picture.Width(), picture.Height());
}

bool CQuoteLoginDlg::OnCtlColor(ui::Window& /*control*/, ui::CtlColors& colors) {
  // Returning false leaves every control type other than static to the default colours.
  if (colors.type != ui::CtlColorType::Static) return false;
  colors.transparentText = true;
  colors.brush = kStaticBrush;
  return true;
}

// Any of the three edits gaining focus shows the input panel; losing focus hides it.
void CQuoteLoginDlg::OnEditSetFocus() {
  ui::ShowInputPanel(true);
}

void CQuoteLoginDlg::OnEditKillFocus() {
  ui::ShowInputPanel(false);
}

// The first checked button wins; with none checked the first site is used.
int CQuoteLoginDlg::CheckedSite() const {
  for (int i = 0; i < 3; ++i) {
    if (IsDlgButtonChecked(IDC_SITE_1 + i) == ui::BST_CHECKED) return i;
  }
  return 0;
}

void CQuoteLoginDlg::SetStatus(const WString& text) {
  SetDlgItemText(IDC_STATUS, text);
  // The exchange blocks this thread: show each step at once.
  if (ui::Window* w = GetDlgItem(IDC_STATUS)) w->Update();
}

void CQuoteLoginDlg::OnLogin() {
  const int site = CheckedSite();
  // The session values take the typed texts before the empty-field check, so a refused attempt
  // still leaves them set.
  g_strExtraText = GetDlgItemText(IDC_EXTRA_TEXT);
  g_strUserName = GetDlgItemText(IDC_USER_NAME);
  g_strPassword = GetDlgItemText(IDC_PASSWORD);
  if (g_strUserName.empty() || g_strPassword.empty()) {
    ui::MessageBox(this, kEmptyFieldsText, u"错误", ui::MB_OK);
    return;
  }
  // Sites map by index onto the server list, so a list with fewer than three entries leaves the
  // later sites without a server.
  if (site >= static_cast<int>(servers_.size())) {
    // Never sign in to a server nobody listed: nothing is sent or saved.
    SetStatus(kNoServerText);
    return;
  }
  g_strServerAddr = servers_[site].address;
  g_nServerPort = servers_[site].port;
  EnsureInternetConnection();

  LoginRequest request;
  request.extraText = g_strExtraText;
  request.userName = g_strUserName;
  request.password = g_strPassword;
  request.sessionId = kSignInSessionId;
  request.clientValue = g_nClientValue;

  LoginRecord record;
  // The record is written whether or not the box is checked; the flag only decides whether
  // OnInitDialog restores the fields next time. The texts are passed with field widths 20, 20, 16
  // and 30.
  record.saveFlag = IsDlgButtonChecked(IDC_SAVE_BOX) == ui::BST_CHECKED ? 1 : 0;
  record.extraText = AnsiFieldText(g_strExtraText, 20);
  record.userName = AnsiFieldText(g_strUserName, 20);
  record.password = AnsiFieldText(g_strPassword, 16);
  record.siteIndex = site;
  record.serverAddress = AnsiFieldText(g_strServerAddr, 30);
  record.port = g_nServerPort;
  SaveLoginRecord(DataPath(u"HQInfo.dat"), record);

  SignInParams params;
  params.serverAddress = platform::WideToMultiByte(platform::kCpAnsi, g_strServerAddr);
  params.port = g_nServerPort;
  // The login body gets its 10-byte frame header (flags 0) here, so the exchange receives one
  // ready block.
  params.loginFrame = BuildFrame(BuildLoginRequest(request));
  params.table = &table_;
  params.codeTablePath = DataPath(u"CodeTableV2.dat");

  SignInOutcome outcome;
  {
    // The wait cursor lives only for the exchange; its scope closes before the outcome is
    // examined.
    ui::WaitCursor wait;
    outcome = RunSignIn(params, [this](const WString& text) { SetStatus(text); });
  }
  // On failure the dialog stays open, showing whatever status the exchange last set.
  if (!outcome.success) return;
  // An empty market list keeps the previous market count and ids.
  if (!outcome.marketIds.empty()) {
    g_nMarketCount = static_cast<uint16_t>(outcome.marketIds.size());
    g_pMarketIds = outcome.marketIds;
  }
  // The dialog closes with IDOK only when UpdateData(true) succeeds.
  if (UpdateData(true)) EndDialog(ui::IDOK);
}

void CQuoteLoginDlg::OnTrade() {
  platform::StartProgram(DataPath(u"Orlinth.exe"), u"");
}

void CQuoteLoginDlg::OnOnlineUpgrade() {
  platform::StartProgram(DataPath(u"Brenvale.exe"), u"");
}

// Static so that the main dialog can use it; does nothing when main supplied no about runner.
void CQuoteLoginDlg::OnAbout() {
  if (const auto& run = CQuoteApp::Runners().runAbout) run();
}

void CQuoteLoginDlg::OnHelpTopics() {
  // Starts a fixed browser path with help.htm from the program folder as its argument.
  platform::StartProgram(u"\\windows\\iexplore.exe", DataPath(u"help.htm"));
}

}  // namespace session
