#pragma once
// The quote list: a report list drawn by its owner so that every cell has
// its own text colour, painted through one off-screen picture. The picture
// is kept between paints: a paint redraws in it only the cells whose text,
// colour or row selection differ from what it shows (everything after a
// change of layout, font or picture) and copies the painted area to the
// screen, so a push that changes a few prices draws those prices alone.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/ListView.h"
#include "screens/CMemoryDC.h"
#include "screens/CQuoteListFeed.h"

namespace screens {

class CColorListCtrl : public platform::ui::ListView, public CQuoteCellSink {
 public:
  static constexpr int kMaxCells = 100;  // rows and columns below this
  static constexpr platform::COLORREF kSelectedColor = 0xFF7878;

  CColorListCtrl() = default;
  ~CColorListCtrl() override;

  // Makes the off-screen picture for the current client area.
  void CreateMemDC();
  bool HasMemDC() const { return memDC_ != nullptr; }
  const CMemoryDC* MemDC() const { return memDC_.get(); }

  // Stores the cell's colour; a changed text is set and its row marked for
  // the next paint. Cells outside the colour table are refused (FALSE) and
  // change nothing.
  bool SetCellText(int row, int column, const platform::WString& text, session::ColorRef color) override;
  session::ColorRef CellColor(int row, int column) const;

  void DrawItem(const platform::ui::DrawItemInfo& info) override;
  void OnPaint() override;

 protected:
  void OnCreate() override;
  void OnSize(platform::ui::WParam type, int cx, int cy) override;

 private:
  // What decides where the cells lie and how they look, besides their own
  // text, colour and selection; a change redraws the whole picture.
  // The picture is known by the number of its making, not by its address:
  // two resizes between paints can make the newest picture where the one
  // drawn last lay. Its size and the rows of a page say how many cells
  // drawn_ holds.
  struct Layout {
    std::uint64_t picture = 0;
    int width = 0, height = 0, page = 0;
    int top = 0, scrollX = 0, items = 0, header = 0, rowHeight = 0;
    platform::COLORREF background = 0;
    platform::FontSpec font;
    std::vector<int> widths;
    bool operator==(const Layout& o) const;
  };
  // One visible cell as the picture shows it. Once `inkKnown` is set (the
  // cell was drawn alone), the cell shows its row's plain background outside
  // `ink`; before (it came from a whole drawing), any of it may differ.
  struct DrawnCell {
    platform::WString text;
    session::ColorRef color = 0;
    bool selected = false;
    bool valid = false;
    platform::Rect ink;
    bool inkKnown = false;
  };
  Layout CurrentLayout() const;
  // Brings the cells of the picture that meet `area` up to date; true when
  // the whole picture was drawn afresh, otherwise what was redrawn is in
  // fresh_.
  bool RefreshPicture(const platform::Rect& area);
  // Redraws a cell whose background and text are those of `drawn`: erases
  // `erase` (the whole cell, or what the old text covered) and draws the
  // text; returns the part of the cell that changed.
  platform::Rect DrawCell(const platform::Rect& cell, const platform::Rect& erase, DrawnCell& drawn);

  std::array<std::array<session::ColorRef, kMaxCells>, kMaxCells> colors_{};
  std::unique_ptr<CMemoryDC> memDC_;
  std::uint64_t pictureNumber_ = 0;  // counts the pictures made
  int markedRow_ = -1;               // the row last marked for repainting, until the paint
  Layout drawnLayout_;
  // Visible rows from the top, one cell per column, row after row: a push
  // reads them in one small block.
  std::vector<DrawnCell> drawn_;
  // Per row, the span of what the last refresh redrew (old and new text of
  // each changed cell).
  std::vector<platform::Rect> fresh_;
  // The surface showed the whole picture after the last copy, which left the
  // surface with this stamp.
  bool surfaceInStep_ = false;
  std::uint64_t copiedStamp_ = 0;
};

}  // namespace screens
