#pragma once
// The quote list: a report list drawn by its owner so that every cell has
// its own text colour, painted through one off-screen picture. The picture
// is kept between paints: a paint redraws in it only the cells whose text,
// colour or row selection differ from what it shows (everything after a
// change of layout, font or picture) and copies the painted area to the
// screen, so a push that changes a few prices draws those prices alone.
// The cells whose text has just changed are listed until the next paint.
#include <array>
#include <memory>
#include <vector>

#include "platform/ui/ListView.h"
#include "screens/CMemoryDC.h"
#include "screens/CQuoteListFeed.h"

namespace screens {

struct CellChange {
  int row = 0;
  int column = 0;
  platform::WString text;
};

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

  // Stores the cell's colour; a changed text is set and marked for the next
  // paint. Cells outside the colour table are refused (FALSE) and change
  // nothing.
  bool SetCellText(int row, int column, const platform::WString& text, session::ColorRef color) override;
  session::ColorRef CellColor(int row, int column) const;
  const std::vector<CellChange>& PendingChanges() const { return pending_; }

  void DrawItem(const platform::ui::DrawItemInfo& info) override;
  void OnPaint() override;

 protected:
  void OnCreate() override;
  void OnSize(platform::ui::WParam type, int cx, int cy) override;

 private:
  // What decides where the cells lie and how they look, besides their own
  // text, colour and selection; a change redraws the whole picture.
  struct Layout {
    const CMemoryDC* picture = nullptr;
    int top = 0, scrollX = 0, items = 0, header = 0, rowHeight = 0;
    platform::COLORREF background = 0;
    platform::FontSpec font;
    std::vector<int> widths;
    bool operator==(const Layout& o) const;
  };
  // One visible cell as the picture shows it.
  struct DrawnCell {
    platform::WString text;
    session::ColorRef color = 0;
    bool selected = false;
    bool valid = false;
  };
  Layout CurrentLayout() const;
  // Brings the cells of the picture that meet `area` up to date; true when
  // the whole picture was drawn afresh, otherwise what was redrawn is in
  // fresh_.
  bool RefreshPicture(const platform::Rect& area);
  void DrawCell(const platform::Rect& cell, const DrawnCell& drawn);

  std::array<std::array<session::ColorRef, kMaxCells>, kMaxCells> colors_{};
  std::unique_ptr<CMemoryDC> memDC_;
  std::vector<CellChange> pending_;
  Layout drawnLayout_;
  std::vector<DrawnCell> drawn_;  // visible rows from the top, kMaxCells per row
  // Per row, the span from the first to the last cell the last refresh redrew.
  std::vector<platform::Rect> fresh_;
  // The surface showed the whole picture after the last copy, which left the
  // surface with this stamp.
  bool surfaceInStep_ = false;
  std::uint64_t copiedStamp_ = 0;
};

}  // namespace screens
