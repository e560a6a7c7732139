#pragma once
// Date picker: a calendar date shown as YYYY-MM-DD. A tap on the year, month
// or day part selects it; a tap on the upper half then steps it up, on the
// lower half down (also the up and down keys). The parent gets DTN_DATETIMECHANGE.
#include "platform/ui/Window.h"

namespace platform::ui {

struct Date {
  int year = 2000;
  int month = 1;
  int day = 1;
  bool operator==(const Date&) const = default;
};

class DateTimePicker : public Window {
 public:
  DateTimePicker();
  bool Create(std::uint32_t style, const Rect& rect, Window* parent, int id) {
    return Window::Create(u"DateTime", u"", style, rect, parent, id);
  }
  Date GetDate() const { return date_; }
  // False (nothing changed) for a date that does not exist.
  bool SetDate(const Date& d);
  static bool IsValidDate(const Date& d);
  static int DaysInMonth(int year, int month);
  int SelectedField() const { return field_; }  // 0 year, 1 month, 2 day

  void Draw(DeviceContext& dc) override;

 protected:
  bool WantsFocus() const override { return true; }
  void OnCreate() override { UpdateText(); }
  void OnLButtonDown(Point p) override;
  bool OnKeyDown(unsigned key) override;

 private:
  void StepField(int delta);
  void UpdateText();
  Date date_;
  int field_ = 2;
};

}  // namespace platform::ui
