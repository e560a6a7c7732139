#pragma once
// Template, menu and menu bar of the K-line dialog.

namespace resources {

inline constexpr int kKLineDialogTemplate = 156;
inline constexpr int kKLineMenu = 157;
inline constexpr int kKLineMenuBar = 157;
inline constexpr int kKLineToolbarBitmap = 165;
inline constexpr int kKLineToolbarImages = 7;

// Registers them with the user-interface layer; harmless when repeated.
void RegisterChartDialogResources();

}  // namespace resources
