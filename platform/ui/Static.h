#pragma once
// A static text control; its parent dialog colours it (OnCtlColor).
#include "platform/ui/Window.h"

namespace platform::ui {

class Static : public Window {
 public:
  bool Create(const WString& text, std::uint32_t style, const Rect& rect, Window* parent, int id) {
    return Window::Create(u"Static", text, style, rect, parent, id);
  }
  void Draw(DeviceContext& dc) override;
};

}  // namespace platform::ui
