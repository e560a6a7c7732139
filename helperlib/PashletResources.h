#pragma once
// The helper library's own resources, compiled in: the connect dialog, its
// menu bar and menu, and its strings.
#include "platform/base/Strings.h"

namespace pashlet {

constexpr int IDD_CONNECT = 116;
constexpr int IDC_CONNECT_STATUS = 1008;
constexpr int IDR_CONNECT_MENUBAR = 111;  // the menu bar and the menu of the same id
constexpr int IDM_CONNECT_CANCEL = 40042;
constexpr int IDS_CANCEL = 40037;
constexpr int IDS_DIAL_FAILED = 40022;
constexpr int IDS_APP_TITLE = 103;

// Registers the templates with the user-interface layer (once).
void RegisterPashletResources();

// The string of that id ("" for an unknown id).
platform::WString LoadPashletString(int id);

}  // namespace pashlet
