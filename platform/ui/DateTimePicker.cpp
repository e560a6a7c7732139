#include "platform/ui/DateTimePicker.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/ui/Painting.h"

namespace platform::ui {

DateTimePicker::DateTimePicker() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  date_ = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

int DateTimePicker::DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool DateTimePicker::IsValidDate(const Date& d) {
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
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date_.year, date_.month, date_.day);
  std::string s(buf);
  SetText(WString(s.begin(), s.end()));
  Invalidate();
}

void DateTimePicker::StepField(int delta) {
  Date d = date_;
  if (field_ == 0) {
    d.year = std::clamp(d.year + delta, 1601, 9999);
  } else if (field_ == 1) {
    d.month = (d.month - 1 + delta + 12) % 12 + 1;
  } else {
    int n = DaysInMonth(d.year, d.month);
    d.day = (d.day - 1 + delta + n) % n + 1;
  }
  d.day = std::min(d.day, DaysInMonth(d.year, d.month));
  if (d == date_) return;
  date_ = d;
  UpdateText();
  NotifyHeader n;
  NotifyParent(n, DTN_DATETIMECHANGE);
}

void DateTimePicker::OnLButtonDown(Point p) {
  TakeFocus();
  Rect r = ClientRect();
  // "YYYY-MM-DD": the year takes the first four tenths of the width.
  int f = p.x < r.Width() * 4 / 10 ? 0 : (p.x < r.Width() * 7 / 10 ? 1 : 2);
  if (f != field_) {
    field_ = f;
    Invalidate();
    return;
  }
  StepField(p.y < r.Height() / 2 ? 1 : -1);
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

void DateTimePicker::Draw(DeviceContext& dc) {
  Rect r = ClientRect();
  dc.FillSolidRect(r, kWindowColor);
  dc.FrameRect(r, Brush(kShadowColor));
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(IsEnabled() ? 0x000000 : kDisabledTextColor);
  // The arrow shows the control as a date picker rather than an edit.
  Rect arrow = DrawDropButton(dc, r);
  dc.DrawText(Text(), Rect{r.left + 3, r.top, arrow.left - 2, r.bottom}, DtLeft | DtVCenter | DtSingleLine);
}

}  // namespace platform::ui
