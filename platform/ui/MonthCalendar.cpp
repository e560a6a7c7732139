/*
 * Lays out and draws the pop-up month calendar of a date picker, and turns taps on it into month
 * steps or a picked date. Place reads the picker's date and font, sizes and positions the pop-up,
 * then shows it. Year_ and month_ are the shared state: ShowMonth changes them, and DayAt, Draw,
 * OnLButtonUp and GetControlState all read them. A picked day or a settings change closes the
 * calendar through the owning picker's CloseCalendar.
 */
#include "platform/ui/MonthCalendar.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/ui/DateTimePicker.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"

namespace platform::ui {

namespace {

constexpr int kColumns = 7;
constexpr int kRows = 8;  // title, weekdays, six weeks

// Widens each byte into one UTF-16 unit, so it is only meant for ASCII text such as digits and
// "YYYY-MM".
WString Ascii(const std::string& s) {
  return WString(s.begin(), s.end());
}

// A filled triangle pointing left (-1) or right (+1), centred in `cell`.
void DrawMonthArrow(DeviceContext& dc, const Rect& cell, int direction) {
  const int cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2;
  // Draws four one-pixel columns 7, 5, 3 and 1 pixels tall, stepping toward the tip. With
  // direction +1 the tallest column is at cx-2 and the tip at cx+1.
  for (int i = 0; i < 4; ++i) {
    const int x = cx + direction * (i - 2);
    dc.FillSolidRect({x, cy - 3 + i, x + 1, cy + 4 - i}, 0x000000);
  }
}

}  // namespace

int MonthCalendar::WeekDay(int year, int month, int day) {
  // Counted from a Sunday long before any date the picker takes, in the
  // proleptic Gregorian calendar (January and February as months of the
  // year before, so that the leap day ends a year).
  static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) --year;
  // Example: 2000-01-01 counts as year 1999, giving 1999+499-19+4+0+1 = 2484, and 2484 % 7 = 6, a
  // Saturday.
  return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
}

bool MonthCalendar::Place() {
  const Date d = owner_.GetDate();
  year_ = d.year;
  month_ = d.month;
  const int font = owner_.GetFont().height > 0 ? owner_.GetFont().height : 12;
  // Cells are sized from the font height, falling back to 12 when it is zero. For example, 12
  // gives 18-pixel rows and 22-pixel columns, so the pop-up is 156 by 146.
  const int ch = font + 6, cw = ch + 4;
  const int w = kColumns * cw + 2, h = kRows * ch + 2;
  const Rect s = owner_.ScreenRect(), work = WorkArea();
  int top = s.bottom;
  // Opens below the picker when it fits, otherwise above it. When neither fits, it is aligned to
  // the work area's bottom but never above its top.
  if (top + h > work.bottom) top = s.top - h >= work.top ? s.top - h : std::max(work.top, work.bottom - h);
  const int left = std::clamp(s.left, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - w));
  if (!Create(u"MonthCal", u"", 0, Rect{left, top, left + w, top + h}, nullptr, 0, owner_.TopLevel())) return false;
  SetFont(owner_.GetFont(), false);
  ShowMonth(year_, month_);
  Show(true);
  // The picker keeps the focus: its keys still step its fields.
  Open(nullptr);
  NotifyScreenChanged();
  return true;
}

void MonthCalendar::ShowMonth(int year, int month) {
  // Steps past one end of the year only, which is enough for the ±1 the arrows pass.
  if (month < 1) {
    month = 12;
    --year;
  } else if (month > 12) {
    month = 1;
    ++year;
  }
  // A year outside 1601..9999 is ignored, so the shown month stays as it was.
  if (year < 1601 || year > 9999) return;
  year_ = year;
  month_ = month;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d", year_, month_);
  SetText(Ascii(buf));
  Invalidate();
}

void MonthCalendar::Dismiss() {
  owner_.CloseCalendar(std::nullopt);
}

Rect MonthCalendar::Cell(int column, int row) const {
  const Rect c = ClientRect();
  // Integer division leaves any remainder pixels unused at the right and bottom edges.
  const int cw = (c.Width() - 2) / kColumns, ch = (c.Height() - 2) / kRows;
  return {1 + column * cw, 1 + row * ch, 1 + (column + 1) * cw, 1 + (row + 1) * ch};
}

int MonthCalendar::DayAt(int column, int row) const {
  // Example for 2000-01, where the 1st falls on a Saturday (6): row 2, column 6 gives 1, and
  // column 0 gives -5, an empty cell.
  const int day = (row - 2) * kColumns + column - WeekDay(year_, month_, 1) + 1;
  return day >= 1 && day <= DateTimePicker::DaysInMonth(year_, month_) ? day : 0;
}

void MonthCalendar::OnLButtonUp(Point p) {
  const Rect c = ClientRect();
  const int cw = (c.Width() - 2) / kColumns, ch = (c.Height() - 2) / kRows;
  // Taps on the frame, or when the cells have no size, are ignored.
  if (cw <= 0 || ch <= 0 || p.x < 1 || p.y < 1) return;
  const int column = (p.x - 1) / cw, row = (p.y - 1) / ch;
  if (column >= kColumns || row >= kRows) return;
  if (row == 0) {
    if (column == 0) ShowMonth(year_, month_ - 1);
    if (column == kColumns - 1) ShowMonth(year_, month_ + 1);
    return;
  }
  // Weekday headers and empty cells give day 0 and do nothing.
  if (const int day = row >= 2 ? DayAt(column, row) : 0) owner_.CloseCalendar(Date{year_, month_, day});
}

LResult MonthCalendar::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  // The screen turned: the place under the picker is gone.
  if (msg == WM_SETTINGCHANGE) {
    Dismiss();
    return 0;
  }
  return Popup::WindowProc(msg, w, l);
}

void MonthCalendar::GetControlState(ControlState& state) const {
  state.hasItems = true;
  const int days = DateTimePicker::DaysInMonth(year_, month_);
  for (int day = 1; day <= days; ++day) state.items.push_back({Ascii(std::to_string(day))});
  const Date d = owner_.GetDate();
  // The selection is the zero-based index into items, set only while the picker's own month is
  // shown.
  if (d.year == year_ && d.month == month_) state.selection.push_back(d.day - 1);
}

void MonthCalendar::Draw(DeviceContext& dc) {
  const Rect r = ClientRect();
  dc.FillSolidRect(r, kWindowColor);
  dc.FrameRect(r, Brush(0x000000));
  dc.SetBkMode(BkMode::Transparent);
  const Rect head = Cell(0, 0).Union(Cell(kColumns - 1, 0));
  dc.FillSolidRect(head, kFaceColor);
  DrawMonthArrow(dc, Cell(0, 0), -1);
  DrawMonthArrow(dc, Cell(kColumns - 1, 0), 1);
  dc.SetTextColor(0x000000);
  const WString title = Ascii(std::to_string(year_)) + u"年" + Ascii(std::to_string(month_)) + u"月";
  dc.DrawText(title, Cell(1, 0).Union(Cell(kColumns - 2, 0)), DtCenter | DtVCenter | DtSingleLine);
  static const char16_t kWeekDays[] = u"日一二三四五六";
  dc.SetTextColor(kShadowColor);
  for (int c = 0; c < kColumns; ++c)
    dc.DrawText(WString(1, kWeekDays[c]), Cell(c, 1), DtCenter | DtVCenter | DtSingleLine);
  const Rect weekdays = Cell(0, 1).Union(Cell(kColumns - 1, 1));
  dc.FillSolidRect({weekdays.left, weekdays.bottom - 1, weekdays.right, weekdays.bottom}, kShadowColor);
  const Date picked = owner_.GetDate();
  for (int row = 2; row < kRows; ++row)
    for (int c = 0; c < kColumns; ++c) {
      const int day = DayAt(c, row);
      if (day == 0) continue;
      const Rect cell = Cell(c, row);
      const bool chosen = picked == Date{year_, month_, day};
      if (chosen) dc.FillSolidRect(cell, kHighlightColor);
      dc.SetTextColor(chosen ? kHighlightTextColor : 0x000000);
      dc.DrawText(Ascii(std::to_string(day)), cell, DtCenter | DtVCenter | DtSingleLine);
    }
}

}  // namespace platform::ui
