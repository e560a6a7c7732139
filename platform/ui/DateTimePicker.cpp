/*
 * Implements a date picker that keeps a Date, shows it as text in YYYY-MM-DD form, and lets the
 * user change one field at a time or pick a date from a MonthCalendar pop-up. Every change goes
 * through SetDate, which checks the date and rewrites the text through UpdateText. User changes go
 * through Choose, which also notifies the parent. Drawing, hit testing and the control state all
 * read the fields from the text at the fixed character positions in kFieldStart and kFieldEnd, so
 * those tables and the format in UpdateText must agree.
 */
#include "platform/ui/DateTimePicker.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/ui/MonthCalendar.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Ui.h"

namespace platform::ui {

namespace {

// Where each field stands in "YYYY-MM-DD".
constexpr int kFieldStart[] = {0, 5, 8};
// Ends are one past the last character: the year spans characters 0 to 4.
constexpr int kFieldEnd[] = {4, 7, 10};
constexpr int kTextLeft = 3;

}  // namespace

DateTimePicker::DateTimePicker() {
  // The picker starts on today's local date.
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  date_ = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

DateTimePicker::~DateTimePicker() {
  calendar_.reset();
}

void DateTimePicker::OnDestroy() {
  calendar_.reset();
}

int DateTimePicker::DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not. A month outside 1 to 12 gives 0, so
  // IsValidDate rejects every day in it.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool DateTimePicker::IsValidDate(const Date& d) {
  // Years run from 1601 through 9999, so a valid year fits in four digits.
  return d.year >= 1601 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= DaysInMonth(d.year, d.month);
}

bool DateTimePicker::SetDate(const Date& d) {
  if (!IsValidDate(d)) return false;
  date_ = d;
  UpdateText();
  return true;
}

void DateTimePicker::UpdateText() {
  char buf[16];
  // A date in the valid range fills ten characters, well inside the buffer; each ASCII char
  // becomes one char16_t.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date_.year, date_.month, date_.day);
  std::string s(buf);
  SetText(WString(s.begin(), s.end()));
  // An open calendar follows the date to its month.
  if (calendar_) calendar_->ShowMonth(date_.year, date_.month);
  Invalidate();
}

void DateTimePicker::Choose(const Date& d) {
  // An unchanged or rejected date sends no notification.
  if (d == date_ || !SetDate(d)) return;
  NotifyHeader n;
  NotifyParent(n, DTN_DATETIMECHANGE);
}

void DateTimePicker::StepField(int delta) {
  Date d = date_;
  if (field_ == 0) {
    // The year is clamped, not wrapped.
    d.year = std::clamp(d.year + delta, 1601, 9999);
  } else if (field_ == 1) {
    // Months wrap within the year and the year stays: 12 plus one gives 1, and 1 minus one gives
    // 12.
    d.month = (d.month - 1 + delta + 12) % 12 + 1;
  } else {
    int n = DaysInMonth(d.year, d.month);
    // Days wrap within the current month: day 1 minus one in a 30-day month gives 30.
    d.day = (d.day - 1 + delta + n) % n + 1;
  }
  // A changed year or month can leave the day past the month's end: 31 January with the month
  // stepped up becomes 28 February in a common year.
  d.day = std::min(d.day, DaysInMonth(d.year, d.month));
  Choose(d);
}

void DateTimePicker::ShowCalendar(bool show) {
  if (show == (calendar_ != nullptr)) return;
  if (!show) {
    CloseCalendar(std::nullopt);
    return;
  }
  NotifyHeader n;
  NotifyParent(n, DTN_DROPDOWN);
  calendar_ = std::make_unique<MonthCalendar>(*this);
  // If Place fails, the calendar is dropped and the picker stays closed.
  if (!calendar_->Place()) calendar_.reset();
}

void DateTimePicker::CloseCalendar(std::optional<Date> picked) {
  if (!calendar_) return;
  // calendar_ is emptied first, so UpdateText, reached through Choose, does not move a calendar
  // that is being destroyed, and further close calls return early.
  auto calendar = std::move(calendar_);
  calendar->Destroy();
  NotifyScreenChanged();
  // The picked date is applied after the calendar is gone, and DTN_DATETIMECHANGE goes out before
  // DTN_CLOSEUP.
  if (picked) Choose(*picked);
  NotifyHeader n;
  NotifyParent(n, DTN_CLOSEUP);
  Invalidate();
}

std::pair<int, int> DateTimePicker::FieldSpan(const DeviceContext& dc, int field) const {
  const WString& t = Text();
  auto x = [&](int chars) {
    // Width of the first chars characters in the selected font; the month field spans x(5) to
    // x(7).
    return kTextLeft + dc.GetTextExtent(WStringView(t).substr(0, static_cast<size_t>(chars))).cx;
  };
  return {x(kFieldStart[field]), x(kFieldEnd[field])};
}

int DateTimePicker::FieldAt(int x) const {
  DeviceContext dc;
  // Outside painting, a DC is made with the picker's font, so the hit test measures the text as
  // Draw does.
  dc.SelectFont(RealizeFont(GetFont()));
  // The separator between two fields is shared at its middle.
  for (int f = 0; f < 2; ++f)
    if (x < (FieldSpan(dc, f).second + FieldSpan(dc, f + 1).first) / 2) return f;
  return 2;
}

void DateTimePicker::OnLButtonDown(Point p) {
  TakeFocus();
  // The arrow at the right end takes taps first.
  if (p.x >= ClientRect().Width() - kDropButtonWidth) {
    ShowCalendar(!calendar_);
    return;
  }
  const int f = FieldAt(p.x);
  if (f != field_) {
    field_ = f;
    Invalidate();
  }
}

bool DateTimePicker::OnKeyDown(unsigned key) {
  switch (key) {
    case VK_UP:
      StepField(1);
      return true;
    case VK_DOWN:
      StepField(-1);
      return true;
    case VK_LEFT:
      // Left and right stop at the year and the day rather than wrapping.
      field_ = std::max(0, field_ - 1);
      Invalidate();
      return true;
    case VK_RIGHT:
      field_ = std::min(2, field_ + 1);
      Invalidate();
      return true;
    default:
      return false;
  }
}

void DateTimePicker::GetControlState(ControlState& state) const {
  // The year, month and day; the one being edited selected, as the
  // highlight shows it.
  state.hasItems = true;
  const WString& t = Text();
  // A field is listed only when the text reaches its end.
  for (int f = 0; f < 3; ++f)
    if (kFieldEnd[f] <= static_cast<int>(t.size()))
      state.items.push_back(
          {t.substr(static_cast<size_t>(kFieldStart[f]), static_cast<size_t>(kFieldEnd[f] - kFieldStart[f]))});
  if (GetFocus() == Handle()) state.selection.push_back(field_);
}

void DateTimePicker::Draw(DeviceContext& dc) {
  Rect r = ClientRect();
  dc.FillSolidRect(r, kWindowColor);
  dc.FrameRect(r, Brush(kShadowColor));
  dc.SetBkMode(BkMode::Transparent);
  // The arrow shows the control as a date picker rather than an edit.
  Rect arrow = DrawDropButton(dc, r);
  const Rect text{r.left + kTextLeft, r.top, arrow.left - 2, r.bottom};
  const bool editing = GetFocus() == Handle() && IsEnabled();
  if (editing) {
    auto [left, right] = FieldSpan(dc, field_);
    // The highlight extends one pixel past the digits and is clipped to the text area left of the
    // arrow.
    dc.FillSolidRect(Rect{left - 1, r.top + 2, right + 1, r.bottom - 2}.Intersect(text), kHighlightColor);
  }
  // Each piece at its own place, so that the highlighted field can take
  // its own colour; the pieces line up as the whole text would.
  const WString& t = Text();
  int start = 0;
  for (int piece = 0; piece < 5; ++piece) {
    // Pieces alternate between field and separator. Even pieces 0, 2 and 4 are the year, month and
    // day. Odd pieces are the dashes, which end where the next field starts: piece 1 covers
    // characters 4 to 5.
    const int field = piece % 2 == 0 ? piece / 2 : -1;
    const int end = field >= 0 ? kFieldEnd[field] : kFieldStart[piece / 2 + 1];
    if (end > static_cast<int>(t.size())) break;
    // Each piece starts at the measured width of the text before it.
    const int x = kTextLeft + dc.GetTextExtent(WStringView(t).substr(0, static_cast<size_t>(start))).cx;
    dc.SetTextColor(!IsEnabled() ? kDisabledTextColor : (editing && field == field_ ? kHighlightTextColor : 0x000000));
    dc.DrawText(t.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)),
                Rect{x, text.top, text.right, text.bottom}, DtLeft | DtVCenter | DtSingleLine);
    start = end;
  }
}

}  // namespace platform::ui
