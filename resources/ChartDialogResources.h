#pragma once
// Templates, menu and menu bar of the K-line dialog and its custom-period
// and moving-average dialogs.

namespace resources {

inline constexpr int kKLineDialogTemplate = 156;
inline constexpr int kKLineMenu = 157;
inline constexpr int kKLineMenuBar = 157;
inline constexpr int kKLineToolbarBitmap = 165;
inline constexpr int kKLineToolbarImages = 7;
inline constexpr int kKLineSetDialogTemplate = 169;
inline constexpr int kKLineSetSidewaysTemplate = 170;
inline constexpr int kAverageLineDialogTemplate = 143;

// Registers them with the user-interface layer; harmless when repeated.
void RegisterChartDialogResources();

}  // namespace resources
