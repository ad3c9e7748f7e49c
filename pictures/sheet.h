#pragma once
// A sprite sheet: the pictures of a run of frames (or of each eft layer of
// them) as the cells of one grid, every cell the canvas's size, and where
// each cell lies. The same grid serves the way out (drawing the cells into
// the sheet) and the way back (cutting them out again), so a sheet that
// comes back unchanged gives back the pictures it was made of.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vask::pictures {

// How the cells fill the grid: row by row, left to right (`rows`), or
// column by column, top to bottom (`columns`), the two grid orders of the
// usual sheet tools.
enum class SheetOrder { rows, columns };

struct SheetCell {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

struct SheetGrid {
  int cellWidth = 0;
  int cellHeight = 0;
  int columns = 0;
  int rows = 0;
  int cells = 0;  // the cells in use; the last row or column may be short
  SheetOrder order = SheetOrder::rows;

  std::uint64_t Width() const { return std::uint64_t(cellWidth) * std::uint64_t(columns); }
  std::uint64_t Height() const { return std::uint64_t(cellHeight) * std::uint64_t(rows); }
  // The top-left pixel of cell `index` (0-based, in fill order).
  SheetCell At(int index) const;
};

// The column count nearest a square grid of `cells` cells: the smallest n
// with n × n >= cells (124 cells: 12 columns of 11 rows).
int SquareColumns(int cells);

// A grid of `cells` cells of cellWidth × cellHeight: `columns` columns
// (0 for SquareColumns) and as many rows as the cells need. nullopt when a
// number is out of range: no cells, an empty cell, or columns past the
// cells (a grid wider than its cells is all empty columns).
std::optional<SheetGrid> PlanSheetGrid(int cellWidth, int cellHeight, int cells, int columns, SheetOrder order);

// The eft layers sheet: `layers` pictures for each of `frames` frames,
// cell index layer × frames + frame. In row order each layer is a row of
// its frames; in column order each layer is a column.
std::optional<SheetGrid> PlanLayerSheetGrid(int cellWidth, int cellHeight, int frames, int layers, SheetOrder order);

// Copies a cell's picture (top-down rows of cellWidth × channels bytes) into
// `band`, the sheet rows of the grid row that holds the cell (cellHeight rows
// of Width() × channels bytes).
void PutCell(const SheetGrid& grid, int index, std::span<const std::uint8_t> picture, int channels,
             std::span<std::uint8_t> band);

// The picture of cell (x, y, cellWidth × cellHeight) cut out of a whole
// sheet of sheetWidth pixels a row, RGBA.
void CutCell(std::span<const std::uint8_t> sheetRgba, std::uint32_t sheetWidth, std::uint32_t x, std::uint32_t y,
             int cellWidth, int cellHeight, std::vector<std::uint8_t>& rgba);

}  // namespace vask::pictures
