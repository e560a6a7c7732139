#pragma once
// Dialog templates, menus and icons of the trading client, registered with
// the user-interface layer by id. Their ids overlap the quote client's, so
// each program registers only its own.
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/UiTypes.h"

namespace resources {

// Sign-in dialog 135 and site dialog 155, each with a sideways variant at
// the same id plus kOrlinthSidewaysOffset; menu 156 of the sign-in's menu bar.
inline constexpr int kOrlinthSidewaysOffset = 10000;
void RegisterOrlinthResources();

// The product name shown on the sign-in dialog.
inline constexpr char16_t kOrlinthProductName[] = u"Orlinth 期货交易";

// Icons 128 (the program's) and 138 (the sign-in dialog's picture), drawn
// into rect: the platform's windows carry no icon of their own, so an icon
// is a picture that its window paints.
void DrawOrlinthIcon(platform::DeviceContext& dc, int iconId, const platform::Rect& rect);

}  // namespace resources
