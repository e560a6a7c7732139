#pragma once
// Templates, menus and menu bars of the K-line dialog, its custom-period and
// moving-average dialogs, and the time-share dialog.

namespace resources {

inline constexpr int kKLineDialogTemplate = 156;
inline constexpr int kKLineMenu = 157;
inline constexpr int kKLineMenuBar = 157;
inline constexpr int kKLineToolbarBitmap = 165;
inline constexpr int kKLineToolbarImages = 7;
inline constexpr int kKLineSetDialogTemplate = 169;
inline constexpr int kKLineSetSidewaysTemplate = 170;
inline constexpr int kAverageLineDialogTemplate = 143;
inline constexpr int kTimeShareDialogTemplate = 153;
inline constexpr int kTimeShareMenu = 154;
inline constexpr int kTimeShareMenuBar = 154;
inline constexpr int kTimeShareToolbarBitmap = 139;
inline constexpr int kTimeShareToolbarImages = 4;

// Registers them with the user-interface layer; harmless when repeated.
void RegisterChartDialogResources();

}  // namespace resources
