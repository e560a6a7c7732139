#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Input.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MonthCalendar.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UpDown.h"

namespace platform::ui {
namespace {

// A top-level window that records the notifications of its controls.
class Host : public Window {
 public:
  struct Note {
    int id;
    int code;
    int item = -1;
    int subItem = -1;
    bool operator==(const Note&) const = default;
  };
  std::vector<Note> notes;
  LResult deltaAnswer = 0;

  Host() { Create(u"Host", u"", WS_VISIBLE, {0, 26, 240, 294}, nullptr, 0); }
  void Pump() {
    Message m;
    for (int i = 0; i < 1000 && PeekMessage(m); ++i) TranslateAndDispatch(m);
  }

 protected:
  LResult WindowProc(std::uint32_t msg, WParam w, LParam l) override {
    if (msg == WM_COMMAND) notes.push_back({static_cast<int>(LowWord(w)), static_cast<int>(HighWord(w))});
    if (msg == WM_NOTIFY) {
      const auto* n = reinterpret_cast<const NotifyHeader*>(l);
      Note note{n->id, n->code};
      if (n->code == NM_CLICK || n->code == NM_DBLCLK) {
        const auto* a = reinterpret_cast<const ItemActivate*>(l);
        note.item = a->item;
        note.subItem = a->subItem;
      }
      if (n->code != LVN_ITEMCHANGED) notes.push_back(note);
      if (n->code == UDN_DELTAPOS) return deltaAnswer;
    }
    return Window::WindowProc(msg, w, l);
  }
};

TEST(Edit, StylesFilterAndShowTypedText) {
  Host host;
  struct Case {
    std::uint32_t style;
    const char16_t* typed;
    const char16_t* text;
    const char16_t* shown;
  };
  const Case cases[] = {
      {0, u"ab\rc", u"abc", u"abc"},
      {ES_PASSWORD, u"pw1", u"pw1", u"***"},
      {ES_NUMBER, u"1a2-3", u"123", u"123"},
      {ES_READONLY, u"xyz", u"", u""},
      {ES_MULTILINE, u"a\rb", u"a\r\nb", u"a\r\nb"},
      {0, u"ab\bc", u"ac", u"ac"},
  };
  int id = 1;
  for (const auto& c : cases) {
    Edit e;
    ASSERT_TRUE(e.Create(u"", c.style | WS_VISIBLE, {0, 0, 100, 20}, &host, id++));
    SetFocusWindow(e.Handle());
    TypeText(c.typed);
    host.Pump();
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.DisplayText(), c.shown);
    SetFocusWindow(0);
  }
}

TEST(Edit, NotifiesFocusAndChangesAndKeepsTheLimit) {
  Host host;
  Edit a, b;
  a.Create(u"", WS_VISIBLE, {0, 0, 100, 20}, &host, 1);
  b.Create(u"", WS_VISIBLE, {0, 30, 100, 50}, &host, 2);
  a.SetLimitText(3);
  SetFocusWindow(a.Handle());
  TypeText(u"12345");
  host.Pump();
  SetFocusWindow(b.Handle());
  b.SetText(u"set");
  EXPECT_EQ(a.Text(), u"123");
  using N = Host::Note;
  EXPECT_EQ(host.notes, (std::vector<N>{{1, static_cast<int>(EN_SETFOCUS)},
                                        {1, static_cast<int>(EN_CHANGE)},
                                        {1, static_cast<int>(EN_CHANGE)},
                                        {1, static_cast<int>(EN_CHANGE)},
                                        {1, static_cast<int>(EN_KILLFOCUS)},
                                        {2, static_cast<int>(EN_SETFOCUS)},
                                        {2, static_cast<int>(EN_CHANGE)}}));
  // Selection and replacement (as a status box appends lines).
  b.SetSel(-1, -1);  // deselect: the caret stays at the end
  b.ReplaceSel(u"+");
  EXPECT_EQ(b.Text(), u"set+");
  b.SetSel(0, 1);
  b.ReplaceSel(u"S");
  EXPECT_EQ(b.Text(), u"Set+");
  SetFocusWindow(0);
}

TEST(ListBox, SortsFindsAndNotifies) {
  Host host;
  ListBox sorted, plain;
  sorted.Create(LBS_SORT | LBS_NOTIFY | WS_VISIBLE, {0, 0, 100, 100}, &host, 1);
  plain.Create(WS_VISIBLE, {100, 0, 200, 100}, &host, 2);
  for (const char16_t* s : {u"cu", u"AL", u"Zn", u"al2", u"b"}) {
    sorted.AddString(s);
    plain.AddString(s);
  }
  std::vector<WString> order;
  for (int i = 0; i < sorted.GetCount(); ++i) order.push_back(sorted.GetText(i));
  EXPECT_EQ(order, (std::vector<WString>{u"AL", u"al2", u"b", u"cu", u"Zn"}));
  EXPECT_EQ(plain.GetText(0), u"cu");

  struct Find {
    int start;
    const char16_t* text;
    bool exact;
    int expected;
  };
  const Find finds[] = {
      {-1, u"al", false, 0}, {0, u"al", false, 1},  {1, u"al", false, 0},  // after the start, wrapping round
      {-1, u"al", true, 0},  {-1, u"AL2", true, 1}, {-1, u"z", false, 4},
      {-1, u"x", false, -1}, {-1, u"a", true, -1},  {99, u"b", false, 2},
  };
  for (const auto& f : finds) {
    int got = f.exact ? sorted.FindStringExact(f.start, f.text) : sorted.FindString(f.start, f.text);
    EXPECT_EQ(got, f.expected) << f.start << " " << (f.exact ? "exact" : "prefix");
  }

  // A tap selects and notifies only with LBS_NOTIFY; a programmatic change never notifies.
  sorted.SetCurSel(1);
  TapWindow(sorted, {5, sorted.ItemHeight() * 3 + 2}, false);
  TapWindow(plain, {5, 2}, false);
  host.Pump();
  EXPECT_EQ(sorted.GetCurSel(), 3);
  EXPECT_EQ(plain.GetCurSel(), 0);
  EXPECT_EQ(host.notes, (std::vector<Host::Note>{{1, static_cast<int>(LBN_SELCHANGE)}}));
  EXPECT_EQ(sorted.DeleteString(0), 4);
  EXPECT_EQ(sorted.GetCurSel(), 2);  // the selection follows its item
  EXPECT_EQ(sorted.DeleteString(2), 3);
  EXPECT_EQ(sorted.GetCurSel(), -1);
  EXPECT_EQ(sorted.DeleteString(7), LB_ERR);
}

TEST(ComboBox, DropListChoosesCancelsAndNotifies) {
  Host host;
  ComboBox combo;
  combo.Create(CBS_DROPDOWNLIST | WS_VISIBLE, {10, 10, 110, 30}, &host, 5);
  for (const char16_t* s : {u"上海", u"大连", u"郑州"}) combo.AddString(s);
  TapWindow(combo, {50, 10}, false);
  host.Pump();
  ASSERT_TRUE(combo.GetDroppedState());
  Popup* list = Popup::Active();
  ASSERT_NE(list, nullptr);
  // The second item of the open list.
  TapWindow(*list, {10, combo.ItemHeight() + 3}, false);
  host.Pump();
  EXPECT_FALSE(combo.GetDroppedState());
  EXPECT_EQ(combo.GetCurSel(), 1);
  EXPECT_EQ(combo.Text(), u"大连");
  // Open again and tap outside: cancelled, the selection stays.
  TapWindow(combo, {50, 10}, false);
  host.Pump();
  TapWindow(host, {200, 200}, false);
  host.Pump();
  EXPECT_FALSE(combo.GetDroppedState());
  EXPECT_EQ(combo.GetCurSel(), 1);
  EXPECT_EQ(Popup::Active(), nullptr);
  // Keys move the selection and notify.
  Message down{combo.Handle(), WM_KEYDOWN, VK_DOWN, 0};
  TranslateAndDispatch(down);
  EXPECT_EQ(combo.GetCurSel(), 2);
  SetFocusWindow(0);
  using N = Host::Note;
  const int id = 5;
  EXPECT_EQ(host.notes, (std::vector<N>{{id, static_cast<int>(CBN_SETFOCUS)},
                                        {id, static_cast<int>(CBN_DROPDOWN)},
                                        {id, static_cast<int>(CBN_SELCHANGE)},
                                        {id, static_cast<int>(CBN_SELENDOK)},
                                        {id, static_cast<int>(CBN_DROPDOWN)},
                                        {id, static_cast<int>(CBN_SELENDCANCEL)},
                                        {id, static_cast<int>(CBN_SELCHANGE)},
                                        {id, static_cast<int>(CBN_KILLFOCUS)}}));
  EXPECT_EQ(combo.SetCurSel(9), CB_ERR);
  EXPECT_EQ(combo.Text(), u"");
}

// A drop-down box's rectangle reaches over its open list: the box is one line
// tall, and the list opens below it as far as the rectangle reaches, or above
// where there is no room below, always inside the work area.
TEST(ComboBox, BoxIsOneLineAndTheListOpensOnTheScreen) {
  Host host;  // the work area of the upright screen: 26 to 294
  struct Case {
    const char* what;
    Rect asked;  // in the host
    int items;
    Rect list;  // on the screen
  };
  const int line = 16 + 6, row = 16;
  const Case cases[] = {
      {"reach of three rows below",
       {10, 10, 110, 10 + line + 3 * row + 2},
       8,
       {10, 36 + line, 110, 36 + line + 3 * row + 2}},
      {"no reach: six rows", {10, 10, 110, 10 + line}, 8, {10, 36 + line, 110, 36 + line + 6 * row + 2}},
      {"fewer items than the reach", {10, 10, 110, 200}, 2, {10, 36 + line, 110, 36 + line + 2 * row + 2}},
      // Near the bottom: above the box.
      {"no room below", {10, 230, 110, 230 + line + 3 * row + 2}, 8, {10, 256 - 3 * row - 2, 110, 256}},
      // Reaching further than the room on either side: the larger side, cut
      // to the rows that fit there.
      {"little room either way", {10, 100, 110, 100 + line + 15 * row + 2}, 20, {10, 148, 110, 148 + 9 * row + 2}},
  };
  for (const Case& c : cases) {
    ComboBox combo;
    combo.Create(CBS_DROPDOWNLIST | WS_VISIBLE, c.asked, &host, 7);
    for (int i = 0; i < c.items; ++i) combo.AddString(u"x");
    EXPECT_EQ(combo.WindowRect(), (Rect{c.asked.left, c.asked.top, c.asked.right, c.asked.top + line})) << c.what;
    combo.ShowDropDown(true);
    Popup* list = Popup::Active();
    ASSERT_NE(list, nullptr) << c.what;
    EXPECT_EQ(list->WindowRect(), c.list) << c.what;
    combo.ShowDropDown(false);
  }
  // Moved to a sideways template's rectangle, it stays one line tall.
  ComboBox combo;
  combo.Create(CBS_DROPDOWNLIST | WS_VISIBLE, {0, 0, 50, 120}, &host, 8);
  combo.Move({20, 30, 90, 130});
  EXPECT_EQ(combo.WindowRect(), (Rect{20, 30, 90, 30 + line}));
}

// The focused drop-list shows its text inside its highlight: the
// highlight's first columns carry no ink, so a "1" keeps its flag ("12", not
// "l2").
TEST(ComboBox, SelectedTextStartsInsideItsHighlight) {
  Host host;
  ComboBox combo;
  combo.Create(CBS_DROPDOWNLIST | WS_VISIBLE, {10, 10, 110, 30}, &host, 5);
  combo.AddString(u"12");
  combo.SetCurSel(0);
  SetFocusWindow(combo.Handle());
  UpdateAllWindows();
  ClientDC dc(combo);
  const Rect c = combo.ClientRect();
  // The highlight starts three pixels in, after the frame; left of it the
  // text's colour would not show on the box's white.
  constexpr int kHighlightLeft = 3;
  ASSERT_EQ(dc.GetPixel(kHighlightLeft, c.bottom / 2), kHighlightColor);
  int firstInk = c.right;
  for (int y = 1; y < c.bottom - 1; ++y)
    for (int x = kHighlightLeft; x < c.right - kDropButtonWidth; ++x)
      if (dc.GetPixel(x, y) == kHighlightTextColor) firstInk = std::min(firstInk, x);
  ASSERT_LT(firstInk, c.right) << "no text";
  EXPECT_GT(firstInk, kHighlightLeft) << "the text starts at or left of its highlight's edge";
}

// Where a list's two scroll bars meet, the square between them is the bars'
// face, whatever the rows under it hold.
TEST(ListView, TheCornerBetweenTheScrollBarsIsPlain) {
  Host host;
  ListView list;
  list.Create(WS_VISIBLE, {0, 0, 150, 100}, &host, 1);
  list.SetBkColor(0x000000);
  list.SetTextColor(0x0000FF);
  for (int c = 0; c < 3; ++c) list.InsertColumn(c, u"列", LVCFMT_LEFT, 80);
  for (int i = 0; i < 30; ++i) {
    list.InsertItem(i, u"涨跌 8888888");
    for (int c = 1; c < 3; ++c) list.SetItemText(i, c, u"8888888888");
  }
  UpdateAllWindows();
  ClientDC dc(list);
  const Rect c = list.ClientRect();
  ASSERT_EQ(dc.GetPixel(c.right - 1, c.bottom - kScrollBarThickness - 20), kFaceColor) << "no vertical bar";
  for (int y = c.bottom - kScrollBarThickness; y < c.bottom; ++y)
    for (int x = c.right - kScrollBarThickness; x < c.right; ++x)
      ASSERT_EQ(dc.GetPixel(x, y), kFaceColor) << x << "," << y;
}

TEST(UpDown, StepsWithinTheRangeWrapsAndCanBeCancelled) {
  struct Case {
    std::uint32_t style;
    int low, high, start, delta, expected;
  };
  const Case cases[] = {
      {0, 0, 10, 5, 1, 6},          {0, 0, 10, 10, 1, 10}, {UDS_WRAP, 0, 10, 10, 1, 0},
      {UDS_WRAP, 0, 10, 0, -1, 10}, {0, 10, 0, 5, 1, 4},  // a reversed range counts down
      {0, 2, 30, 2, -1, 2},
  };
  for (const auto& c : cases) {
    Host host;
    Edit buddy;
    UpDown ud;
    buddy.Create(u"", WS_VISIBLE, {0, 0, 50, 20}, &host, 1);
    ud.Create(c.style | UDS_SETBUDDYINT | WS_VISIBLE, {50, 0, 64, 20}, &host, 2);
    ud.SetBuddy(&buddy);
    ud.SetRange(c.low, c.high);
    ud.SetPos(c.start);
    ud.Step(c.delta);
    EXPECT_EQ(ud.GetPos(), c.expected) << c.low << ".." << c.high << " from " << c.start;
    std::string s = std::to_string(c.expected);
    EXPECT_EQ(buddy.Text(), WString(s.begin(), s.end()));
  }
  Host host;
  UpDown ud;
  ud.Create(WS_VISIBLE, {0, 0, 14, 20}, &host, 3);
  ud.SetRange(0, 10);
  host.deltaAnswer = 1;
  ud.Step(1);
  EXPECT_EQ(ud.GetPos(), 0);
}

TEST(DateTimePicker, KeepsRealDatesOnly) {
  Host host;
  DateTimePicker dt;
  dt.Create(WS_VISIBLE, {0, 0, 100, 20}, &host, 4);
  EXPECT_TRUE(dt.SetDate({2024, 2, 29}));
  EXPECT_FALSE(dt.SetDate({2023, 2, 29}));
  EXPECT_FALSE(dt.SetDate({2024, 13, 1}));
  EXPECT_EQ(dt.GetDate(), (Date{2024, 2, 29}));
  EXPECT_EQ(dt.Text(), u"2024-02-29");
  // Day steps wrap within the month; a month step keeps the day valid.
  Message up{dt.Handle(), WM_KEYDOWN, VK_UP, 0};
  TranslateAndDispatch(up);
  EXPECT_EQ(dt.GetDate(), (Date{2024, 2, 1}));
  dt.SetDate({2023, 1, 31});
  Message left{dt.Handle(), WM_KEYDOWN, VK_LEFT, 0};
  TranslateAndDispatch(left);
  TranslateAndDispatch(up);
  EXPECT_EQ(dt.GetDate(), (Date{2023, 2, 28}));
  int changes = 0;
  for (auto& n : host.notes) changes += n.code == DTN_DATETIMECHANGE;
  EXPECT_EQ(changes, 2);
}

// A date picker shows a drop-down arrow at its right end, as a combo box
// does, beside its date.
TEST(DateTimePicker, ShowsItsArrowBesideTheDate) {
  Host host;
  DateTimePicker dt;
  dt.Create(WS_VISIBLE, {0, 0, 104, 24}, &host, 4);
  dt.SetDate({2024, 2, 29});
  UpdateAllWindows();
  ClientDC dc(dt);
  const int cx = 104 - kDropButtonWidth / 2 - 1, cy = 12;
  EXPECT_EQ(dc.GetPixel(104 - kDropButtonWidth + 2, 3), kFaceColor);
  EXPECT_EQ(dc.GetPixel(cx, cy - 1), 0x000000u) << "the arrow's top row";
  EXPECT_EQ(dc.GetPixel(cx, cy + 1), 0x000000u) << "its tip";
  EXPECT_EQ(dc.GetPixel(cx - 3, cy + 1), kFaceColor) << "narrower at the tip";
}

// Taps on the calendar that the arrow opens: a cell's centre on the screen
// (eight rows of seven cells inside a one-pixel frame).
Point CalendarCell(const MonthCalendar& calendar, int column, int row) {
  const Rect r = calendar.WindowRect();
  const int cw = (r.Width() - 2) / 7, ch = (r.Height() - 2) / 8;
  return {r.left + 1 + column * cw + cw / 2, r.top + 1 + row * ch + ch / 2};
}

int Notes(const Host& host, int code) {
  int n = 0;
  for (const auto& note : host.notes) n += note.code == code;
  return n;
}

TEST(DateTimePicker, TheArrowOpensAMonthCalendarThatPicksADay) {
  Host host;
  DateTimePicker dt;
  dt.Create(WS_VISIBLE, {10, 10, 130, 34}, &host, 4);
  dt.SetDate({2024, 3, 15});
  auto tapArrow = [&] {
    ASSERT_TRUE(TapWindow(dt, {120 - kDropButtonWidth / 2, 12}, false));
    host.Pump();
  };
  auto tapScreen = [&](Point p) {
    ASSERT_TRUE(TapScreen(p));
    host.Pump();
  };
  tapArrow();
  MonthCalendar* calendar = dt.Calendar();
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(Popup::Active(), calendar);
  EXPECT_EQ(GetFocus(), dt.Handle()) << "the keys still go to the picker";
  EXPECT_EQ(calendar->WindowRect().top, dt.ScreenRect().bottom) << "under the box";
  EXPECT_EQ(calendar->WindowRect().left, dt.ScreenRect().left);
  EXPECT_EQ(calendar->Text(), u"2024-03");
  EXPECT_EQ(Notes(host, DTN_DROPDOWN), 1);
  // The 1st of March 2024 was a Friday: the 15th is the sixth cell of the
  // third week, shown picked.
  UpdateAllWindows();
  {
    ClientDC dc(*calendar);
    const Point at = calendar->ScreenToClient(CalendarCell(*calendar, 5, 4));
    EXPECT_EQ(dc.GetPixel(at.x - 9, at.y - 7), kHighlightColor);
    const Point other = calendar->ScreenToClient(CalendarCell(*calendar, 4, 4));
    EXPECT_EQ(dc.GetPixel(other.x - 9, other.y - 7), kWindowColor);
  }
  // A month back, then the 29th: February 2024 began on a Thursday.
  tapScreen(CalendarCell(*calendar, 0, 0));
  EXPECT_EQ(calendar->Text(), u"2024-02");
  EXPECT_EQ(dt.GetDate(), (Date{2024, 3, 15})) << "showing a month picks nothing";
  tapScreen(CalendarCell(*calendar, 4, 6));
  EXPECT_EQ(dt.Calendar(), nullptr);
  EXPECT_EQ(Popup::Active(), nullptr);
  EXPECT_EQ(dt.GetDate(), (Date{2024, 2, 29}));
  EXPECT_EQ(dt.Text(), u"2024-02-29");
  EXPECT_EQ(Notes(host, DTN_DATETIMECHANGE), 1);
  EXPECT_EQ(Notes(host, DTN_CLOSEUP), 1);

  // Forward across the year's end; a tap on a cell without a day, on the
  // weekdays or on the title picks nothing.
  tapArrow();
  calendar = dt.Calendar();
  ASSERT_NE(calendar, nullptr);
  for (int i = 0; i < 11; ++i) tapScreen(CalendarCell(*calendar, 6, 0));
  EXPECT_EQ(calendar->Text(), u"2025-01");
  for (Point p : {CalendarCell(*calendar, 0, 2), CalendarCell(*calendar, 3, 1), CalendarCell(*calendar, 3, 0)})
    tapScreen(p);
  EXPECT_EQ(dt.Calendar(), calendar);
  // A tap outside, the arrow again, the focus leaving and a turn of the
  // screen each close it without a choice.
  const std::pair<const char*, std::function<void()>> closers[] = {
      {"tap outside",
       [&] {
         tapScreen({200, 250});
       }},
      {"arrow", tapArrow},
      {"focus", [&] { SetFocusWindow(host.Handle()); }},
      {"turn", [&] { RotateScreen(); }},
  };
  for (const auto& [what, close] : closers) {
    SCOPED_TRACE(what);
    if (!dt.Calendar()) tapArrow();
    ASSERT_NE(dt.Calendar(), nullptr);
    close();
    EXPECT_EQ(dt.Calendar(), nullptr);
    EXPECT_EQ(Popup::Active(), nullptr);
  }
  RotateScreen();
  EXPECT_EQ(dt.GetDate(), (Date{2024, 2, 29}));
  EXPECT_EQ(Notes(host, DTN_DATETIMECHANGE), 1);
  EXPECT_EQ(Notes(host, DTN_DROPDOWN), Notes(host, DTN_CLOSEUP));
}

// A tap on a field shows it highlighted while the picker has the focus; the
// up and down keys then change that field alone.
TEST(DateTimePicker, ATappedFieldShowsHighlightedAndKeysChangeItAlone) {
  struct Case {
    int field;
    unsigned key;
    Date expected;
  };
  const Case cases[] = {
      {0, VK_UP, {2027, 12, 31}},   {1, VK_UP, {2026, 1, 31}},  // the month wraps, the year stays
      {2, VK_UP, {2026, 12, 1}},                                // the day wraps, the month stays
      {1, VK_DOWN, {2026, 11, 30}},                             // a day past the month's end becomes its last
      {0, VK_DOWN, {2025, 12, 31}},
  };
  const char16_t* kFields[] = {u"2026", u"2026-12", u"2026-12-31"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    Host host;
    DateTimePicker dt;
    dt.Create(WS_VISIBLE, {10, 10, 130, 34}, &host, 4);
    dt.SetDate({2026, 12, 31});
    // The field's digits as the picker's font lays out "2026-12-31" from x = 3.
    DeviceContext measure;
    measure.SelectFont(RealizeFont(dt.GetFont()));
    const int left = 3 + (c.field == 0 ? 0 : measure.GetTextExtent(WString(kFields[c.field - 1]) + u"-").cx);
    const int right = 3 + measure.GetTextExtent(kFields[c.field]).cx;
    ASSERT_TRUE(TapWindow(dt, {(left + right) / 2, 12}, false));
    host.Pump();
    EXPECT_EQ(dt.SelectedField(), c.field);
    EXPECT_EQ(dt.GetDate(), (Date{2026, 12, 31})) << "a tap only selects";
    UpdateAllWindows();
    // The highlighted columns of the row through the text's middle.
    int first = -1, last = -1;
    {
      ClientDC dc(dt);
      for (int x = 0; x < 120; ++x)
        if (dc.GetPixel(x, 12) == kHighlightColor) {
          if (first < 0) first = x;
          last = x;
        }
    }
    EXPECT_LE(first, left);
    EXPECT_GE(first, left - 2);
    EXPECT_GE(last, right - 1);
    EXPECT_LE(last, right + 1);
    ControlState state;
    dt.GetControlState(state);
    EXPECT_EQ(state.selection, std::vector<int>{c.field});
    ASSERT_TRUE(PressKey(c.key));
    host.Pump();
    EXPECT_EQ(dt.GetDate(), c.expected);
    EXPECT_EQ(Notes(host, DTN_DATETIMECHANGE), 1);
    // Without the focus nothing shows highlighted.
    SetFocusWindow(host.Handle());
    UpdateAllWindows();
    ClientDC dc(dt);
    for (int x = 0; x < 120; ++x) EXPECT_NE(dc.GetPixel(x, 12), kHighlightColor) << x;
  }
}

}  // namespace
}  // namespace platform::ui
