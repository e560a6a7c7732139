#pragma once
// Templates, menus and the menu bar of the quote list dialog and of its
// column, codes and font dialogs.

namespace resources {

inline constexpr int kMainDialogTemplate = 134;
inline constexpr int kMainMenu = 136;
inline constexpr int kMainMenuBar = 136;
inline constexpr int kMainToolbarBitmap = 178;
inline constexpr int kMainToolbarImages = 9;
inline constexpr int kSetTitleDialogTemplate = 141;
inline constexpr int kSetCodeDialogTemplate = 142;
inline constexpr int kSetFontDialogTemplate = 180;

// Registers them with the user-interface layer; harmless when repeated.
void RegisterMainDialogResources();

}  // namespace resources
