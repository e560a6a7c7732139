#pragma once
// Date picker: a calendar date shown as YYYY-MM-DD with a drop-down arrow at
// its right end. A tap on the year, month or day selects that field, which
// shows highlighted while the picker has the focus; the up and down keys
// step the selected field alone (a day past the end of a new month becomes
// its last day), left and right select the field beside it. A tap on the
// arrow opens a month calendar (MonthCalendar) under the box: its arrows show
// the month before and after, a tap on a day picks that date and closes it;
// a tap elsewhere, another tap on the arrow, the focus leaving or a turn of
// the screen close it without a choice. The parent gets DTN_DATETIMECHANGE
// when the user changes the date, DTN_DROPDOWN and DTN_CLOSEUP when the
// calendar opens and closes.
#include <memory>
#include <optional>
#include <utility>

#include "platform/ui/Window.h"

namespace platform::ui {

class MonthCalendar;

struct Date {
  int year = 2000;
  int month = 1;
  int day = 1;
  bool operator==(const Date&) const = default;
};

class DateTimePicker : public Window {
 public:
  DateTimePicker();
  ~DateTimePicker() override;
  bool Create(std::uint32_t style, const Rect& rect, Window* parent, int id) {
    return Window::Create(u"DateTime", u"", style, rect, parent, id);
  }
  Date GetDate() const { return date_; }
  // False (nothing changed) for a date that does not exist.
  bool SetDate(const Date& d);
  static bool IsValidDate(const Date& d);
  static int DaysInMonth(int year, int month);
  int SelectedField() const { return field_; }  // 0 year, 1 month, 2 day

  void ShowCalendar(bool show);
  MonthCalendar* Calendar() const { return calendar_.get(); }

  void GetControlState(ControlState& state) const override;
  void Draw(DeviceContext& dc) override;

 protected:
  bool WantsFocus() const override { return true; }
  void OnCreate() override { UpdateText(); }
  void OnLButtonDown(Point p) override;
  bool OnKeyDown(unsigned key) override;
  void OnKillFocus(WindowHandle) override { ShowCalendar(false); }
  void OnDestroy() override;

 private:
  friend class MonthCalendar;
  // Closes the calendar; a picked date becomes the picker's.
  void CloseCalendar(std::optional<Date> picked);
  // Sets a date the user chose and tells the parent when it differs.
  void Choose(const Date& d);
  void StepField(int delta);
  void UpdateText();
  // Left and right edge of a field's digits in client coordinates, as Draw
  // places the text; `dc` holds the picker's font.
  std::pair<int, int> FieldSpan(const DeviceContext& dc, int field) const;
  int FieldAt(int x) const;
  Date date_;
  int field_ = 2;
  std::unique_ptr<MonthCalendar> calendar_;
};

}  // namespace platform::ui
