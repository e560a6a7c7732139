#pragma once
// Dialog templates, menus and icons of the trading client, registered with
// the user-interface layer by id. Their ids overlap the quote client's, so
// each program registers only its own.
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/UiTypes.h"

namespace resources {

// Sign-in dialog 135, site dialog 155 and order screen 102, each with a
// sideways variant at the same id plus kOrlinthSidewaysOffset; menu 156 of
// the sign-in's menu bar, menu 136 of the order screen's; about box 137.
inline constexpr int kOrlinthSidewaysOffset = 10000;
void RegisterOrlinthResources();

// The product name shown on the sign-in dialog.
inline constexpr char16_t kOrlinthProductName[] = u"Orlinth 期货交易";

// The about box's contact lines and web address.
inline constexpr char16_t kOrlinthContactLines[] = u"电话：400-000-0000\n邮箱：support@orlinth.example";
inline constexpr char16_t kOrlinthWebAddress[] = u"www.orlinth.example";
// Where the about box paints the program's icon.
inline constexpr platform::Rect kAboutIconRect{84, 10, 116, 42};

// Icons 128 (the program's, also the about box's) and 138 (the sign-in
// dialog's picture), drawn
// into rect: the platform's windows carry no icon of their own, so an icon
// is a picture that its window paints.
void DrawOrlinthIcon(platform::DeviceContext& dc, int iconId, const platform::Rect& rect);

}  // namespace resources
