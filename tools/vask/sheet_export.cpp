/*
 * Draws frames into a grid of cells and writes them as one PNG, with an optional JSON file saying
 * where each cell lies. Option readers fill a SheetRequest and return a problem text, empty when
 * all is well. WriteSheet then plans the grid, cells and target names, encodes the PNG and writes
 * the files; a refused plan ends it before anything is drawn. Drawing and JSON both go by the
 * plan's cells, so picture and data agree. Outside Windows, grid rows are compressed while later
 * ones are drawn; on Windows the whole sheet is built first.
 */
#include "tools/vask/sheet_export.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "pictures/animation.h"
#include "pictures/png.h"
#include "pictures/png_layout.h"
#include "platform/files.h"
#include "tools/vask/cli.h"
#include "tools/vask/messages.h"
#include "tools/vask/paths.h"
#include "tools/vask/stdio.h"
#if !defined(_WIN32)
#include "pictures/png_bands.h"
#include "tools/vask/sheet_compressor.h"
#endif

namespace vask::cli {

namespace {

// A sheet up to this size is drawn once and kept; a larger one (an eft's
// layers of many large frames) is drawn a second time for its PNG once the
// census has decided what the PNG holds.
constexpr std::uint64_t kKeptSheetBytes = 512u << 20;

// The cells and the names of a sheet, planned before anything is drawn.
struct SheetPlan {
  pictures::SheetGrid grid;
  std::vector<std::pair<int, int>> cells;  // frame (0-based) and layer of each cell, in grid order
  std::vector<std::vector<int>> rowCells;  // the cells of each grid row
  tstring sheetTarget;
  tstring dataTarget;
  // Bytes per pixel: 4 with alpha, 3 without.
  int channels = 3;
};

std::optional<int> PlanSheet(const SheetRequest& o, const SheetSource& src, const FramePictures& drawn,
                             const char* usageLine, SheetPlan& p) {
  // first and last are 1-based and both included: 3 to 5 is three frames.
  const int frames = src.last - src.first + 1;
  const int layers = src.layers ? kEftLayers : 1;
  const auto grid = src.layers ? pictures::PlanLayerSheetGrid(drawn.Width(), drawn.Height(), frames, layers, o.order)
                               : pictures::PlanSheetGrid(drawn.Width(), drawn.Height(), frames, o.columns, o.order);
  // Option parsing holds --columns only to a general limit; the number of frames it must not
  // exceed is known here.
  if (!grid) return Usage(usageLine, "--columns takes 1 to " + std::to_string(frames) + ", the pictures of the sheet");
  p.grid = *grid;
  p.channels = src.alpha ? 4 : 3;
  // Layers outside, frames inside: a layer sheet lists every frame of layer 0, then of layer 1.
  // Layer -1 marks a sheet without layers. Frames become 0-based, so with first 3 the first cell
  // stores 2.
  for (int l = 0; l < layers; ++l)
    for (int f = 0; f < frames; ++f) p.cells.emplace_back(src.first - 1 + f, src.layers ? l : -1);
  // Drawing goes by grid row whatever the cell order, so cells are sorted into rows by their y.
  // Filled by columns on three rows, cells 0 and 3 share row 0.
  p.rowCells.resize(static_cast<std::size_t>(p.grid.rows));
  for (int i = 0; i < p.grid.cells; ++i)
    p.rowCells[p.grid.At(i).y / static_cast<std::uint32_t>(p.grid.cellHeight)].push_back(i);
  const auto sheet = PathText(*o.sheet);
  if (!sheet) return RefuseName(*o.sheet);
  p.sheetTarget = *sheet;
  // The frames come from the input container, so neither output may replace it.
  if (SameFile(src.input->path, p.sheetTarget, true)) return RefuseOverwritingInput(*o.sheet, src.input->arg);
  if (o.data) {
    const auto data = PathText(*o.data);
    if (!data) return RefuseName(*o.data);
    p.dataTarget = *data;
    if (SameFile(src.input->path, p.dataTarget, true)) return RefuseOverwritingInput(*o.data, src.input->arg);
    // Equal text catches the same name given twice; SameFile is for two names that lead to one
    // file. Otherwise the JSON would replace the PNG written just before it.
    if (*data == *sheet || SameFile(p.sheetTarget, p.dataTarget, true))
      return Usage(usageLine, "--sheet and --data name the same file");
  }
  return std::nullopt;
}

// The cells of grid row `row` drawn into its cellHeight sheet rows; the
// census counts their colours when given. Cells left empty are transparent
// (black without alpha). `band` is drawn into (a buffer to reuse, or empty).
std::vector<std::uint8_t> DrawGridRow(const SheetPlan& p, const SheetSource& src, FramePictures& drawn, int row,
                                      pictures::PngCensus* census, std::vector<std::uint8_t> band = {}) {
  const std::size_t rowBytes = static_cast<std::size_t>(p.grid.Width()) * static_cast<std::size_t>(p.channels);
  // assign also clears a reused buffer; without that, pixels of an earlier row would show in cells
  // left empty.
  band.assign(rowBytes * static_cast<std::size_t>(p.grid.cellHeight), 0);
  std::vector<std::uint8_t> picture;
  for (int i : p.rowCells[static_cast<std::size_t>(row)]) {
    const auto [frame, layer] = p.cells[static_cast<std::size_t>(i)];
    drawn.Rows(frame, layer, src.alpha, picture);
    pictures::PutCell(p.grid, i, picture, p.channels, band);
    // Only drawn cells are counted here; EncodeSheet counts the fill of empty ones itself.
    if (census != nullptr) census->Add(picture);
  }
  return band;
}

#if !defined(_WIN32)
// The PNG of the sheet. The census of the cells' colours decides what it
// holds: as soon as they are past 256 (RGB or RGBA, then) each grid row is
// compressed while the next is drawn; a sheet of few colours is kept until
// every cell is counted, or drawn again when it is too large to keep.
bool EncodeSheet(const SheetPlan& p, const SheetSource& src, FramePictures& drawn, std::vector<std::uint8_t>& out) {
  const std::size_t rowBytes = static_cast<std::size_t>(p.grid.Width()) * static_cast<std::size_t>(p.channels);
  // A 4096 x 4096 RGBA sheet takes 64 MiB and is kept; one of 16384 x 16384 would take 1 GiB and
  // is not.
  const bool keep = rowBytes * p.grid.Height() <= kKeptSheetBytes;
  pictures::PngCensus census(src.alpha);
  // Cells that are never drawn still hold zero bytes, and that colour needs its place among those
  // counted. Seven cells on a 3 x 3 grid leave two such cells; a full grid adds nothing.
  if (p.grid.cells < p.grid.columns * p.grid.rows) census.Add(std::vector<std::uint8_t>(p.channels, 0));
  // The order of these two matters: the compressor keeps a reference to the coder and its threads
  // use it. Declared later, it is destroyed first, which joins the threads while the coder still
  // exists.
  std::optional<pictures::PngBandCoder> coder;
  std::optional<SheetCompressor> compressor;
  // The coder is set up from the census as it stands, so this runs once, when the choice is final:
  // past the palette limit, or with every cell counted.
  auto start = [&] {
    coder.emplace(static_cast<int>(p.grid.Width()), static_cast<int>(p.grid.Height()), census);
    compressor.emplace(*coder, p.grid.cellHeight, rowBytes, src.workers);
  };
  std::vector<std::vector<std::uint8_t>> kept;
  for (int r = 0; r < p.grid.rows; ++r) {
    // Once there is a compressor the census has done its work and is no longer fed; the buffer
    // then comes from a finished row if one is free.
    std::vector<std::uint8_t> band = DrawGridRow(p, src, drawn, r, compressor ? nullptr : &census,
                                                 compressor ? compressor->SpareRow() : std::vector<std::uint8_t>());
    // The compressor numbers rows in order of arrival, so the earlier ones must go first. If row 2
    // tips the census, rows 0 and 1 come out of kept, or are drawn again, and row 2 follows below.
    if (!compressor && !census.Indexed()) {
      start();
      for (auto& row : kept) compressor->Push(std::move(row));
      kept.clear();
      // Without keeping, the rows above were drawn for the census only.
      for (int again = 0; !keep && again < r; ++again)
        compressor->Push(DrawGridRow(p, src, drawn, again, nullptr, compressor->SpareRow()));
    }
    if (compressor)
      compressor->Push(std::move(band));
    else if (keep)
      kept.push_back(std::move(band));
  }
  // Every cell is counted and the colours still fit a palette. Compression could not begin sooner,
  // since a later cell might have added a colour.
  if (!compressor) {
    start();
    for (int r = 0; r < p.grid.rows; ++r)
      compressor->Push(keep ? std::move(kept[static_cast<std::size_t>(r)])
                            : DrawGridRow(p, src, drawn, r, nullptr, compressor->SpareRow()));
  }
  std::vector<pictures::PngBandPiece> pieces;
  // Waits for all bands, and is false when one of them failed; out is then left untouched.
  if (!compressor->Finish(pieces)) return false;
  out = coder->Assemble(pieces);
  return true;
}
#else
// The Windows Imaging Component writes the sheet in one piece.
bool EncodeSheet(const SheetPlan& p, const SheetSource& src, FramePictures& drawn, std::vector<std::uint8_t>& out) {
  const std::size_t rowBytes = static_cast<std::size_t>(p.grid.Width()) * static_cast<std::size_t>(p.channels);
  // This way needs the whole sheet in memory, so a larger one is refused before any drawing, and
  // WriteSheet reports it.
  if (rowBytes * p.grid.Height() > kKeptSheetBytes) return false;
  std::vector<std::uint8_t> sheet;
  for (int r = 0; r < p.grid.rows; ++r) {
    const std::vector<std::uint8_t> band = DrawGridRow(p, src, drawn, r, nullptr);
    // Each band consists of full sheet rows, so appending them in order gives the top-down
    // picture.
    sheet.insert(sheet.end(), band.begin(), band.end());
  }
  return pictures::EncodePng(sheet, static_cast<int>(p.grid.Width()), static_cast<int>(p.grid.Height()), src.alpha, out)
      .Ok();
}
#endif

std::string SheetJson(const SheetRequest& o, const SheetPlan& p, const SheetSource& src) {
  std::vector<pictures::SheetJsonFrame> frames;
  for (int i = 0; i < p.grid.cells; ++i) {
    const auto [frame, layer] = p.cells[static_cast<std::size_t>(i)];
    const pictures::SheetCell at = p.grid.At(i);
    // The name takes the 1-based frame number, the duration the position within the export: with
    // frames 3 to 5, stored frame 4 is named as 5 and timed as 2. The rectangle is the full cell,
    // whatever the picture covers.
    frames.push_back(
        {PictureName(src.input->arg, frame + 1, layer),
         {at.x, at.y, static_cast<std::uint32_t>(p.grid.cellWidth), static_cast<std::uint32_t>(p.grid.cellHeight)},
         pictures::FrameDuration(frame - (src.first - 1), src.fps)});
  }
  pictures::SheetJsonMeta meta;
  meta.app = "vask";
  meta.version = VASK_VERSION;
  meta.image = BaseName(*o.sheet);
  meta.width = static_cast<std::uint32_t>(p.grid.Width());
  meta.height = static_cast<std::uint32_t>(p.grid.Height());
  meta.layers = LayerNames(src.input->kind, src.input->arg);
  return pictures::WriteSheetJson(o.form, frames, meta);
}

}  // namespace

// The #if stands between adjacent string literals, which are joined into one, so the Windows help
// has one more sentence.
const char* const kSheetExportHelp =
    "Sprite sheet:\n"
    "  --sheet OUT.png  every frame (or --frames A-B) as a cell of one PNG, on a grid\n"
    "                   of canvas-size cells, each the picture the PNG export draws\n"
    "                   (--alpha, --scheme, --mask, --opaque, --kind as above); with\n"
    "                   --layers (eft) one row per layer, a cell per frame. Empty\n"
    "                   cells are transparent (black without --alpha)\n"
    "  --columns N      the grid's columns (default: the nearest to a square grid,\n"
    "                   the smallest N with N x N cells enough)\n"
    "  --sheet-type T   rows (default): cells fill each row left to right, the rows\n"
    "                   top to bottom; columns: each column top to bottom, the\n"
    "                   columns left to right\n"
    "  --data OUT.json  the sheet's JSON as sheet tools and engines read it: for\n"
    "                   each cell its filename (the PNG export's name, hero_03.png),\n"
    "                   frame {x, y, w, h}, rotated and trimmed false,\n"
    "                   spriteSourceSize, sourceSize and duration (ms, from --fps,\n"
    "                   default 10); meta with app, version, image, format RGBA8888,\n"
    "                   size, scale 1, frameTags, layers and slices\n"
    "  --data-format F  json-hash (default: frames keyed by filename) or json-array\n"
    "                   (a list, each with its filename)\n"
    "The sheet and the JSON are each written whole or not at all, the sheet first.\n"
    "vask import --sheet takes them back.\n\n"
    "Layered document:\n"
    "  --format aseprite  the frames as one .aseprite document, -o OUT.aseprite (or\n"
    "                   .ase; default the container's name beside it): the canvas,\n"
    "                   a frame a frame with its duration (--fps), RGBA, cels\n"
    "                   compressed with zlib and cropped to what they draw. spr and\n"
    "                   gra: one layer, the PNG export's picture with alpha (with\n"
    "                   --scheme); eft: its eight layers, each cel that layer's runs\n"
    "                   in their own colours, the layer's opacity its green blend\n"
    "                   weight and its user data both weights. --frames A-B tags the\n"
    "                   frames \"frames A-B\", which vask import --from reads back.\n"
    "                   --name, --layers, --mask and --opaque do not go with it.\n"
#if defined(_WIN32)
    "                   This build does not write documents.\n"
#endif
    "\n";

std::string TakeSheetGrid(const Args& a, SheetRequest& o) {
  if (!TakeNumber(a, "--columns", 1, kViewerFrameLimit, o.columns))
    return "--columns takes a number from 1 to " + std::to_string(kViewerFrameLimit);
  if (const auto type = a.Value("--sheet-type")) {
    if (*type != "rows" && *type != "columns") return "--sheet-type takes rows or columns";
    // Any other word has been refused above, so what is not rows is columns.
    o.order = *type == "rows" ? pictures::SheetOrder::rows : pictures::SheetOrder::columns;
  }
  return {};
}

// An absent option is no problem and gives an empty text. reading changes only the wording of the
// refusal of a standard stream.
std::string SheetFileProblem(const std::optional<std::string>& name, const char* option, bool reading) {
  if (!name) return {};
  if (name->empty()) return EmptyNameProblem(*name, option);
  if (IsStandardStream(*name))
    return std::string(option) +
           (reading ? " reads a file, not standard input" : " writes a file, not standard output") +
           " (./- names one called -)";
  return {};
}

// Returns the first problem found, or an empty text. o may be partly filled when a problem comes
// back, so it should not be used then.
std::string TakeSheetOptions(const Args& a, bool layers, SheetRequest& o) {
  o.sheet = a.Value("--sheet");
  o.data = a.Value("--data");
  // Without --sheet the options that depend on it are refused, not silently ignored, and the grid
  // settings in o keep their values.
  if (!o.sheet) {
    for (const char* option : {"--data", "--data-format", "--columns", "--sheet-type"})
      if (a.Has(option)) return std::string(option) + " needs --sheet";
    return {};
  }
  if (std::string problem = SheetFileProblem(o.sheet, "--sheet", false); !problem.empty()) return problem;
  if (std::string problem = SheetFileProblem(o.data, "--data", false); !problem.empty()) return problem;
  for (const char* alone : {"--animate", "--format", "-o", "--output", "--name"})
    if (a.Has(alone)) return std::string(alone) + " does not go with --sheet";
  if (const auto form = a.Value("--data-format")) {
    if (!o.data) return "--data-format needs --data";
    if (*form != "json-hash" && *form != "json-array") return "--data-format takes json-hash or json-array";
    o.form = *form == "json-hash" ? pictures::SheetDataForm::hash : pictures::SheetDataForm::array;
  }
  // A layer sheet's shape follows from its layers and frames; PlanSheet passes no column count for
  // it.
  if (layers && a.Has("--columns")) return "--columns does not go with --layers: each layer is a row (or a column)";
  return TakeSheetGrid(a, o);
}

// Encoding is finished before the first write, so a failed encode leaves no new file. The sheet
// goes out before the JSON: when only the JSON fails, the result is a refusal although the PNG has
// been written.
int WriteSheet(const SheetRequest& o, const SheetSource& src, FramePictures& drawn, const char* usageLine) {
  SheetPlan p;
  if (const auto exit = PlanSheet(o, src, drawn, usageLine, p)) return *exit;
  std::vector<std::uint8_t> png;
  if (!EncodeSheet(p, src, drawn, png)) {
    FileProblem(*o.sheet, "the sheet could not be encoded (" + std::to_string(p.grid.Width()) + " x " +
                              std::to_string(p.grid.Height()) + " pixels)");
    return kExitRefused;
  }
  if (!WriteNamedFile(*o.sheet, p.sheetTarget, png)) return kExitRefused;
  if (o.data) {
    const std::string json = SheetJson(o, p, src);
    if (!WriteNamedFile(*o.data, p.dataTarget,
                        std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size())))
      return kExitRefused;
  }
  return kExitOk;
}

}  // namespace vask::cli
