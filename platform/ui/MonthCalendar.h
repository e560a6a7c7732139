#pragma once
// The month calendar a date picker opens from its arrow: a pop-up of eight
// rows of seven equal cells inside a one-pixel frame. Row 0 holds the arrow
// to the month before (first cell), the month's title and the arrow to the
// month after (last cell); row 1 the weekdays from Sunday on; rows 2 to 7
// the days, the 1st under its weekday. A tap on a day picks it and closes the
// calendar through its picker. The calendar's text is the month it shows
// ("YYYY-MM"), its items the days of that month, the picker's day selected
// while its month shows.
#include "platform/ui/Popup.h"

namespace platform::ui {

class DateTimePicker;

class MonthCalendar : public Popup {
 public:
  explicit MonthCalendar(DateTimePicker& owner) : owner_(owner) {}
  // Makes the calendar for the picker's font, at the month of its date,
  // under the picker (over it where the room below is too small, and within
  // the work area), and shows it.
  bool Place();
  void ShowMonth(int year, int month);
  int Year() const { return year_; }
  int Month() const { return month_; }

  void Dismiss() override;
  void Draw(DeviceContext& dc) override;
  void GetControlState(ControlState& state) const override;

  // Day of the week of a date: 0 Sunday to 6 Saturday.
  static int WeekDay(int year, int month, int day);

 protected:
  void OnLButtonUp(Point p) override;
  LResult WindowProc(std::uint32_t msg, WParam w, LParam l) override;

 private:
  Rect Cell(int column, int row) const;
  // The day shown in a cell of rows 2 to 7, 0 for none.
  int DayAt(int column, int row) const;
  DateTimePicker& owner_;
  int year_ = 2000;
  int month_ = 1;
};

}  // namespace platform::ui
