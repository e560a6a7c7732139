/*
 * Lays out four list dialogs, each as an upright 240 x 268 and a sideways 320 x 188 template, and
 * registers all eight through RegisterOrlinthQueryResources. Shared style masks and rectangles
 * keep them alike: a button row on top, a status edit under it and a list filling the rest, with
 * the deal dialog adding two labelled date pickers above its buttons. Each sideways array repeats
 * its upright array's ids in the same order and is registered at the upright id plus
 * kOrlinthSidewaysOffset.
 */
#include "resources/OrlinthQueryResources.h"

#include "platform/ui/DialogTemplate.h"

namespace resources {

namespace {

using namespace platform::ui;

// Each dialog covers the work area: 240 x 268 upright, 320 x 188 sideways.
// Both ways the buttons form the top row, the status edit lies under them
// and the list fills the rest, so a turn of the screen only widens or
// shortens things; the deal dialog's two pickers sit above its buttons,
// on two rows upright and side by side on one row sideways.
constexpr std::uint32_t kButton = WS_TABSTOP | BS_PUSHBUTTON;
// Has no WS_TABSTOP, so unlike the buttons and lists the status edit is passed over by the tab
// key.
constexpr std::uint32_t kStatus = ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
constexpr std::uint32_t kList = WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS;
// Orders and deals use this mask, so their lists hold at most one selected row; funds and
// positions use kList and allow several.
constexpr std::uint32_t kOneRowList = kList | LVS_SINGLESEL;

// Three buttons across the top, upright and sideways.
constexpr platform::Rect kLeftUp{4, 4, 78, 28}, kMiddleUp{83, 4, 157, 28}, kRightUp{162, 4, 236, 28};
// Sideways buttons are 100 wide with 6-pixel gaps, 4 + 300 + 12 = 316, keeping the same 4-pixel
// right margin as the upright row, whose 74-wide buttons and 5-pixel gaps end at 236 of 240.
constexpr platform::Rect kLeftSide{4, 4, 104, 28}, kMiddleSide{110, 4, 210, 28}, kRightSide{216, 4, 316, 28};
constexpr platform::Rect kStatusUp{4, 32, 236, 70}, kListUp{4, 74, 236, 264};
// The sideways status edit shrinks from 38 to 26 pixels so the list still gets 122 of the 188
// rows.
constexpr platform::Rect kStatusSide{4, 32, 316, 58}, kListSide{4, 62, 316, 184};

// The close button's id differs per dialog (1019 here, 2 for funds and deals, 1020 for positions),
// so ids cannot be copied from one dialog's array to another's unchanged.
const ControlTemplate kOrders[] = {
    {1020, ControlKind::Button, kButton, u"刷新委托", kLeftUp},
    {1025, ControlKind::Button, kButton, u"撤销委托", kMiddleUp},
    {1019, ControlKind::Button, kButton, u"关闭", kRightUp},
    {1000, ControlKind::Edit, kStatus, u"", kStatusUp},
    {1022, ControlKind::ListView, kOneRowList, u"", kListUp},
};
const ControlTemplate kOrdersSideways[] = {
    {1020, ControlKind::Button, kButton, u"刷新委托", kLeftSide},
    {1025, ControlKind::Button, kButton, u"撤销委托", kMiddleSide},
    {1019, ControlKind::Button, kButton, u"关闭", kRightSide},
    {1000, ControlKind::Edit, kStatus, u"", kStatusSide},
    {1022, ControlKind::ListView, kOneRowList, u"", kListSide},
};

// Funds has no middle button: the middle slot stays empty between refresh and close.
const ControlTemplate kFunds[] = {
    {1019, ControlKind::Button, kButton, u"刷新", kLeftUp},
    {2, ControlKind::Button, kButton, u"关闭", kRightUp},
    {1000, ControlKind::Edit, kStatus, u"", kStatusUp},
    {1018, ControlKind::ListView, kList, u"", kListUp},
};
const ControlTemplate kFundsSideways[] = {
    {1019, ControlKind::Button, kButton, u"刷新", kLeftSide},
    {2, ControlKind::Button, kButton, u"关闭", kRightSide},
    {1000, ControlKind::Edit, kStatus, u"", kStatusSide},
    {1018, ControlKind::ListView, kList, u"", kListSide},
};

const ControlTemplate kPositions[] = {
    {1019, ControlKind::Button, kButton, u"刷新", kLeftUp},  {1026, ControlKind::Button, kButton, u"平仓", kMiddleUp},
    {1020, ControlKind::Button, kButton, u"关闭", kRightUp}, {1000, ControlKind::Edit, kStatus, u"", kStatusUp},
    {1015, ControlKind::ListView, kList, u"", kListUp},
};
const ControlTemplate kPositionsSideways[] = {
    {1019, ControlKind::Button, kButton, u"刷新", kLeftSide},
    {1026, ControlKind::Button, kButton, u"平仓", kMiddleSide},
    {1020, ControlKind::Button, kButton, u"关闭", kRightSide},
    {1000, ControlKind::Edit, kStatus, u"", kStatusSide},
    {1015, ControlKind::ListView, kList, u"", kListSide},
};

// Labels have ids of their own so that the sideways template moves them.
const ControlTemplate kDeals[] = {
    {1221, ControlKind::Static, SS_LEFT, u"起始时间", {4, 8, 64, 26}},
    {1024, ControlKind::DateTime, WS_TABSTOP, u"", {66, 4, 170, 28}},
    {1222, ControlKind::Static, SS_LEFT, u"结束时间", {4, 36, 64, 54}},
    {1101, ControlKind::DateTime, WS_TABSTOP, u"", {66, 32, 170, 56}},
    {1020, ControlKind::Button, kButton, u"当日成交", {4, 62, 78, 86}},
    {1019, ControlKind::Button, kButton, u"历史成交", {83, 62, 157, 86}},
    {2, ControlKind::Button, kButton, u"关闭", {162, 62, 236, 86}},
    {1000, ControlKind::Edit, kStatus, u"", {4, 90, 236, 126}},
    {1021, ControlKind::ListView, kOneRowList, u"", {4, 130, 236, 264}},
};
// Sideways both pickers with their labels share one row at the top, so the buttons rise from 62 to
// 32 and the list starts at 88 instead of 130.
const ControlTemplate kDealsSideways[] = {
    {1221, ControlKind::Static, SS_LEFT, u"起始时间", {4, 8, 58, 26}},
    {1024, ControlKind::DateTime, WS_TABSTOP, u"", {60, 4, 156, 28}},
    {1222, ControlKind::Static, SS_LEFT, u"结束时间", {164, 8, 218, 26}},
    {1101, ControlKind::DateTime, WS_TABSTOP, u"", {220, 4, 316, 28}},
    {1020, ControlKind::Button, kButton, u"当日成交", {4, 32, 104, 56}},
    {1019, ControlKind::Button, kButton, u"历史成交", {110, 32, 210, 56}},
    {2, ControlKind::Button, kButton, u"关闭", {216, 32, 316, 56}},
    {1000, ControlKind::Edit, kStatus, u"", {4, 60, 316, 84}},
    {1021, ControlKind::ListView, kOneRowList, u"", {4, 88, 316, 184}},
};

constexpr platform::Rect kUpright{0, 0, 240, 268};
constexpr platform::Rect kSideways{0, 0, 320, 188};
// With kOrlinthSidewaysOffset at 10000 the sideways ids come out as 10129, 10130, 10132 and 10133.
const DialogTemplate kTemplates[] = {
    {129, u"Dialog", kUpright, kPositions, true},
    {129 + kOrlinthSidewaysOffset, u"Dialog", kSideways, kPositionsSideways, true},
    {130, u"Dialog", kUpright, kFunds, true},
    {130 + kOrlinthSidewaysOffset, u"Dialog", kSideways, kFundsSideways, true},
    {132, u"Dialog", kUpright, kOrders, true},
    {132 + kOrlinthSidewaysOffset, u"Dialog", kSideways, kOrdersSideways, true},
    {133, u"Dialog", kUpright, kDeals, true},
    {133 + kOrlinthSidewaysOffset, u"Dialog", kSideways, kDealsSideways, true},
};

}  // namespace

// Registers the eight templates, in array order, on the first call only; later calls find the
// function-local static already initialized, and C++ runs its initializer once even when several
// threads call together.
void RegisterOrlinthQueryResources() {
  static const bool once = [] {
    for (const DialogTemplate& t : kTemplates) RegisterDialogTemplate(t);
    return true;
  }();
  (void)once;
}

}  // namespace resources
