/*
 * Plans a grid of equal cells and copies pictures in and out of it. PlanLayerSheetGrid turns
 * frames and layers into a cell count for PlanSheetGrid, whose grid then lets At map an index to a
 * pixel offset. PutCell relies on At, while CutCell takes pixel coordinates and needs no grid.
 */
#include "pictures/sheet.h"

#include <algorithm>
#include <cstring>

namespace vask::pictures {

SheetCell SheetGrid::At(int index) const {
  int column = 0, row = 0;
  // Divides by the length of one filled line. With 4 columns and 3 rows, index 9 is column 1, row
  // 2 in row order, but column 3, row 0 in column order.
  if (order == SheetOrder::rows) {
    column = index % columns;
    row = index / columns;
  } else {
    column = index / rows;
    row = index % rows;
  }
  return {static_cast<std::uint32_t>(column) * static_cast<std::uint32_t>(cellWidth),
          static_cast<std::uint32_t>(row) * static_cast<std::uint32_t>(cellHeight)};
}

int SquareColumns(int cells) {
  int n = 1;
  while (n * n < cells) ++n;
  return n;
}

std::optional<SheetGrid> PlanSheetGrid(int cellWidth, int cellHeight, int cells, int columns, SheetOrder order) {
  if (cellWidth < 1 || cellHeight < 1 || cells < 1 || columns < 0 || columns > cells) return std::nullopt;
  SheetGrid g;
  g.cellWidth = cellWidth;
  g.cellHeight = cellHeight;
  g.cells = cells;
  g.order = order;
  g.columns = columns == 0 ? SquareColumns(cells) : columns;
  // Rounds up so a part-filled row counts: 10 cells in 4 columns give 13 / 4 = 3 rows.
  g.rows = (cells + g.columns - 1) / g.columns;
  return g;
}

std::optional<SheetGrid> PlanLayerSheetGrid(int cellWidth, int cellHeight, int frames, int layers, SheetOrder order) {
  // Checked before multiplying, since two negative counts would give a positive product.
  if (frames < 1 || layers < 1) return std::nullopt;
  // Index layer × frames + frame: in row order frames across, a row a layer;
  // in column order a column of frames a layer.
  return PlanSheetGrid(cellWidth, cellHeight, frames * layers, order == SheetOrder::rows ? frames : layers, order);
}

void PutCell(const SheetGrid& grid, int index, std::span<const std::uint8_t> picture, int channels,
             std::span<std::uint8_t> band) {
  const SheetCell at = grid.At(index);
  const std::size_t cellRow = static_cast<std::size_t>(grid.cellWidth) * static_cast<std::size_t>(channels);
  const std::size_t sheetRow = static_cast<std::size_t>(grid.Width()) * static_cast<std::size_t>(channels);
  const auto h = static_cast<std::size_t>(grid.cellHeight);
  // Short buffers leave the band untouched. The copy ignores at.y because the band already starts
  // at the cell's grid row.
  if (picture.size() < cellRow * h || band.size() < sheetRow * h) return;
  for (std::size_t y = 0; y < h; ++y)
    std::memcpy(band.data() + y * sheetRow + at.x * static_cast<std::size_t>(channels), picture.data() + y * cellRow,
                cellRow);
}

void CutCell(std::span<const std::uint8_t> sheetRgba, std::uint32_t sheetWidth, std::uint32_t x, std::uint32_t y,
             int cellWidth, int cellHeight, std::vector<std::uint8_t>& rgba) {
  const std::size_t cellRow = static_cast<std::size_t>(cellWidth) * 4;
  const std::size_t sheetRow = static_cast<std::size_t>(sheetWidth) * 4;
  rgba.resize(cellRow * static_cast<std::size_t>(cellHeight));
  for (std::size_t r = 0; r < static_cast<std::size_t>(cellHeight); ++r) {
    const std::size_t from = (static_cast<std::size_t>(y) + r) * sheetRow + static_cast<std::size_t>(x) * 4;
    // A row past the sheet's end stops the cut; rows already copied stay.
    if (from + cellRow > sheetRgba.size()) return;
    std::memcpy(rgba.data() + r * cellRow, sheetRgba.data() + from, cellRow);
  }
}

}  // namespace vask::pictures
