#pragma once
// The quote list: a report list drawn by its owner so that every cell has
// its own text colour, painted through one off-screen picture, and marking
// the cells whose text has just changed (white on black, or on the
// selection colour in the focused row) until the finished rows are copied
// over them in the same paint.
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
  void DrawChangedCell(platform::DeviceContext& dc, const CellChange& change);

  std::array<std::array<session::ColorRef, kMaxCells>, kMaxCells> colors_{};
  std::unique_ptr<CMemoryDC> memDC_;
  std::vector<CellChange> pending_;
};

}  // namespace screens
