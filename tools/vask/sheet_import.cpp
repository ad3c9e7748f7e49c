/*
 * Turns one sprite sheet or one layered document into the pictures an import puts into a
 * container's frames. TakeSheetImportWords checks the option words and fills a request;
 * ImportCells::Open then reads the source and builds a list of cells, each pairing a container
 * frame with a place in the sheet. That list comes from the planned grid, from the sheet's JSON,
 * or from the document's frame count and range tag. Count and Take walk the list after Open has
 * succeeded, cutting a cell out of the decoded sheet or compositing a document frame on demand.
 * Refusals in Open and Take are printed where they are found, so the caller gets only false.
 */
#include "tools/vask/sheet_import.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "format/records.h"
#include "pictures/sheet.h"
#include "pictures/sheet_json.h"
#include "tools/vask/cli.h"
#include "tools/vask/document_export.h"
#include "tools/vask/messages.h"
#include "tools/vask/paths.h"
#if !defined(_WIN32)
#include "pictures/ase_document.h"
#endif

namespace vask::cli {

namespace {

// A sheet of 124 canvases of 800 × 600 at its worst compression is some
// 120 MB; this leaves room for any a sheet tool writes.
constexpr std::uint64_t kMaxSheetFileBytes = 512u << 20;
// Limits the document's file alone, to 268,435,456 bytes; the frames are drawn against the budget
// kept in State.
constexpr std::uint64_t kMaxDocumentFileBytes = 256u << 20;

std::string Size(std::uint64_t w, std::uint64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

// The whole of a file the import reads, at most `limit` bytes. False after
// saying why.
bool ReadWhole(const std::string& arg, std::uint64_t limit, std::vector<std::uint8_t>& bytes, FileInfo& info) {
  // The contents of `bytes` count only when the result is true: a failed read leaves the buffer
  // already resized.
  const auto path = PathText(arg);
  if (!path) {
    RefuseName(arg);
    return false;
  }
  FileError error = FileError::none;
  InputFile file = InputFile::Open(path->c_str(), &error);
  std::uint64_t size = 0;
  // The chain stops at the first failure, so `error` is not overwritten by a later call. `info` is
  // filled here because the caller records it in inputs_ for the overwrite check.
  if (!file.IsOpen() || !file.Size(size, &error) || !file.Info(info)) {
    FileProblem(arg, "cannot be read: " + FileErrorText(error));
    return false;
  }
  // Compared before the resize, so an oversized file is refused without allocating memory for it.
  // A file of exactly `limit` bytes passes.
  if (size > limit) {
    FileProblem(arg, "larger than " + std::to_string(limit) + " bytes, more than a container's pictures need");
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  if (!file.ReadAll(bytes, size, &error)) {
    FileProblem(arg, "cannot be read: " + FileErrorText(error));
    return false;
  }
  return true;
}

// The frame a sheet JSON's cell is for: the number its file name ends with,
// as the export names the cells (hero_03.png: 3). 0 for another name.
int FrameOfName(const std::string& name) {
  std::string_view stem = name;
  // Only the last extension goes, and a name without a dot is kept whole: hero.v2_03.png becomes
  // hero.v2_03.
  if (const auto dot = stem.rfind('.'); dot != std::string_view::npos) stem = stem.substr(0, dot);
  // The last underscore counts, so hero_1_03.png is for frame 3, not 1.
  const auto underscore = stem.rfind('_');
  if (underscore == std::string_view::npos) return 0;
  const std::string digits(stem.substr(underscore + 1));
  // At most three digits, which also keeps std::stoi from throwing on a number too large for int.
  // hero_0003.png gives 0, and so does hero_000.png through the conversion; the caller treats both
  // as naming no frame.
  if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(digits);
}

// x and y are the cell's top left corner in sheet pixels. Cells of a document leave them at 0,
// since its frames are drawn whole.
struct Cell {
  int frame = 0;  // 1-based
  std::uint32_t x = 0, y = 0;
};

// A sheet at most this large is decoded: a sheet of 124 canvases of
// 800 × 600 is 60 million pixels. A PNG claiming more is refused before its
// pixels are inflated.
constexpr std::uint64_t kMaxSheetPixels = 128u << 20;

// The cells of the grid the export draws for every frame of the container.
bool CellsFromGrid(const SheetRequest& o, std::uint32_t sw, std::uint32_t sh, int width, int height, int frames,
                   std::vector<Cell>& cells) {
  // Planned for all the container's frames, so a sheet exported from only some of them generally
  // needs its JSON instead. With o.columns 0 the planner picks the columns, which is why the
  // message below prints grid->columns and not the option.
  const auto grid = pictures::PlanSheetGrid(width, height, frames, o.columns, o.order);
  if (!grid) {
    Error("--columns " + std::to_string(o.columns) + " is more than the container's " + std::to_string(frames) +
          " frames");
    return false;
  }
  // An exact match is asked for because the grid is the only hint of where the cells lie: another
  // size would mean other columns or another canvas, and pictures cut across cell borders.
  if (grid->Width() != sw || grid->Height() != sh) {
    FileProblem(*o.sheet, "the sheet is " + Size(sw, sh) + " pixels, and the grid of the container's " +
                              std::to_string(frames) + " frames of " + Size(width, height) + " in " +
                              std::to_string(grid->columns) + " columns is " + Size(grid->Width(), grid->Height()) +
                              " (give --columns, or the sheet's --data)");
    return false;
  }
  // Grid cells count from 0 and frames from 1, so cell 0 is frame 1. The list comes out in frame
  // order.
  for (int i = 0; i < frames; ++i) cells.push_back({i + 1, grid->At(i).x, grid->At(i).y});
  return true;
}

// One cell of a sheet JSON checked against the sheet and the container.
// "" or why it is refused.
std::string CheckJsonCell(const pictures::SheetJsonFrame& f, std::uint32_t sw, std::uint32_t sh, int width, int height,
                          int frames, std::set<int>& seen, Cell& cell) {
  const std::string which = "the cell " + Shown(f.filename);
  // Filled before the checks, so the caller may use `cell` only when the returned text is empty.
  cell = {FrameOfName(f.filename), f.frame.x, f.frame.y};
  if (cell.frame == 0)
    return which + " names no frame: a cell NAME_NN.png is for frame NN, as vask export --data names them";
  if (cell.frame > frames)
    return which + " is for frame " + std::to_string(cell.frame) + ", and the container has " + std::to_string(frames) +
           " frames";
  // insert reports false for a frame already in the set, so hero_3.png and hero_03.png in one JSON
  // are refused: both are for frame 3, and one would replace the other.
  if (!seen.insert(cell.frame).second) return "two cells are for frame " + std::to_string(cell.frame);
  if (f.frame.w != static_cast<std::uint32_t>(width) || f.frame.h != static_cast<std::uint32_t>(height))
    return which + " is " + Size(f.frame.w, f.frame.h) + " pixels, and the canvas " + Size(width, height);
  // Added in 64 bits because x and w come from the JSON: x 4294967295 with w 1 would wrap to 0 in
  // 32 bits and pass. A cell may touch the edge: x 64 and w 64 fit a sheet 128 wide.
  if (std::uint64_t{f.frame.x} + f.frame.w > sw || std::uint64_t{f.frame.y} + f.frame.h > sh)
    return which + " at " + std::to_string(f.frame.x) + "," + std::to_string(f.frame.y) +
           " lies outside the sheet of " + Size(sw, sh) + " pixels";
  return {};
}

// The cells as the sheet's JSON places them. False after saying why.
bool CellsFromJson(const SheetRequest& o, std::uint32_t sw, std::uint32_t sh, int width, int height, int frames,
                   std::vector<Cell>& cells, FileInfo& info) {
  const std::string& arg = *o.data;
  std::vector<std::uint8_t> text;
  if (!ReadWhole(arg, pictures::kMaxSheetJsonBytes, text, info)) return false;
  pictures::SheetJsonData data;
  std::string error;
  if (!pictures::ReadSheetJson(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), data,
                               error)) {
    FileProblem(arg, error);
    return false;
  }
  // A JSON that gives no sheet width skips this comparison; CheckJsonCell still holds each
  // rectangle against the PNG's own size.
  if (data.width && (*data.width != sw || *data.height != sh)) {
    FileProblem(arg, "the JSON's sheet is " + Size(*data.width, *data.height) + " pixels, and " + Shown(*o.sheet) +
                         " " + Size(sw, sh));
    return false;
  }
  if (data.frames.empty()) {
    FileProblem(arg, "the JSON names no cells");
    return false;
  }
  // Shared by all the cells of the JSON, to find two for one frame. Frames that no cell names are
  // not a problem: the list is then shorter than the container.
  std::set<int> seen;
  for (const pictures::SheetJsonFrame& f : data.frames) {
    Cell cell;
    if (const std::string problem = CheckJsonCell(f, sw, sh, width, height, frames, seen, cell); !problem.empty()) {
      FileProblem(arg, problem);
      return false;
    }
    cells.push_back(cell);
  }
  return true;
}

}  // namespace

// Everything Open leaves for Take. A sheet import fills `sheet`, a document import `document`, and
// Take tells them apart by whether sheet.rgba is empty.
struct ImportCells::State {
  std::string arg;  // the sheet or the document, as given
  std::vector<Cell> cells;
  pictures::PngPicture sheet;
  int width = 0, height = 0;
  // OpenSheet also reads the PNG into this buffer and frees it after decoding; OpenDocument leaves
  // it filled.
  std::vector<std::uint8_t> bytes;  // the document's file
#if !defined(_WIN32)
  pictures::AseDocument document;
  // One budget for the whole document: Take passes the same object to DrawAseFrame for each frame.
  pictures::AseBudget budget;
  int start = 1;  // the container's frame of the document's first
#endif
};

const char* const kSheetImportHelp =
    "  --sheet SHEET.png        a sprite sheet instead of --frame pictures: each cell\n"
    "                           imported into its frame as a PNG of it would be. The\n"
    "                           cells lie where --data says, or else on the grid vask\n"
    "                           export --sheet draws for every frame of CONTAINER\n"
    "                           (--columns, --sheet-type), which must be the sheet's\n"
    "                           size exactly\n"
    "  --data JSON              the sheet's JSON (either form): each cell's frame is\n"
    "                           the number its filename ends with (hero_03.png: frame\n"
    "                           3, as the export names them); each rectangle is the\n"
    "                           canvas's size and lies inside the sheet\n"
    "  --columns N, --sheet-type rows|columns\n"
    "                           the grid, as for vask export --sheet\n"
    "  --from DOC.aseprite      a layered document (.aseprite or .ase in any case;\n"
    "                           --from of another name is a folder) instead: each\n"
    "                           frame, its visible layers composited with the normal\n"
    "                           blend mode and their opacities (alpha 0 transparent,\n"
    "                           any other alpha opaque, as for PNG), into the frame\n"
    "                           of the same number (from frame A when the document's\n"
    "                           tag \"frames A-B\" says so, as vask export --format\n"
    "                           aseprite --frames A-B tags it). RGBA and indexed\n"
    "                           documents of the container's canvas; grayscale,\n"
    "                           tilemaps and blend modes other than normal on visible\n"
    "                           layers are refused, naming the feature, and so is a\n"
    "                           document of more frames than the container. Read as\n"
    "                           outside input: every size is checked and what the\n"
    "                           cels inflate to is capped\n"
#if defined(_WIN32)
    "                           (not in this build)\n"
#endif
    "Every cell or frame is checked before the first change; exporting a sheet or\n"
    "a document and importing it unchanged writes the container byte for byte.\n\n";

// Use `o` only when the result is empty, as a later word can be refused after the sheet's names
// are stored. An empty result does not mean a source was chosen: with neither --sheet nor --from,
// `o` is left untouched.
std::string TakeSheetImportWords(const SheetImportWords& w, bool pairs, SheetImportRequest& o) {
  // Comes before the --from branch, so --from with --data is told that --data needs --sheet
  // instead of having the option silently ignored.
  if (!w.sheet) {
    if (w.data) return "--data needs --sheet";
    if (w.columns) return "--columns needs --sheet";
    if (w.sheetType) return "--sheet-type needs --sheet";
  }
  if ((pairs ? 1 : 0) + (w.sheet ? 1 : 0) + (w.from ? 1 : 0) > 1)
    return "--frame, --sheet and --from do not go together: the pictures come from one of them";
  if (w.from) {
    if (std::string problem = EmptyNameProblem(*w.from, "--from"); !problem.empty()) return problem;
#if defined(_WIN32)
    return "--from DOC.aseprite is read by the Linux build only";
#endif
    o.document = w.from;
    return {};
  }
  if (!w.sheet) return {};
  if (std::string problem = SheetFileProblem(w.sheet, "--sheet", true); !problem.empty()) return problem;
  if (std::string problem = SheetFileProblem(w.data, "--data", true); !problem.empty()) return problem;
  if (w.data && w.columns) return "--columns does not go with --data: the JSON places the cells";
  o.sheet.sheet = w.sheet;
  o.sheet.data = w.data;
  if (w.columns) {
    // 0 is refused here because SheetRequest uses it for columns not given. The container's frame
    // count is not known yet, so CellsFromGrid refuses a number too large for it.
    const auto n = ParseInt(*w.columns, 1, kViewerFrameLimit);
    if (!n) return "--columns takes a number from 1 to " + std::to_string(kViewerFrameLimit);
    o.sheet.columns = *n;
  }
  if (w.sheetType) {
    if (*w.sheetType != "rows" && *w.sheetType != "columns") return "--sheet-type takes rows or columns";
    o.sheet.order = *w.sheetType == "rows" ? pictures::SheetOrder::rows : pictures::SheetOrder::columns;
  }
  return {};
}

ImportCells::ImportCells() : state_(std::make_unique<State>()) {}
// Defined here, where State is complete: the unique_ptr cannot delete a type that is only declared
// in the header.
ImportCells::~ImportCells() = default;

// Without a document the request must hold a sheet name, since OpenSheet dereferences it
// unchecked. The cell list and inputs_ are appended to and not cleared, so an object is for one
// Open.
bool ImportCells::Open(const SheetImportRequest& o, int width, int height, int frames) {
  state_->width = width;
  state_->height = height;
  if (o.document) return OpenDocument(*o.document, width, height, frames);
  return OpenSheet(o.sheet, width, height, frames);
}

bool ImportCells::OpenSheet(const SheetRequest& o, int width, int height, int frames) {
  State& st = *state_;
  st.arg = *o.sheet;
  FileInfo info;
  if (!ReadWhole(st.arg, kMaxSheetFileBytes, st.bytes, info)) return false;
  inputs_.emplace_back(info, st.arg);
  std::uint32_t sw = 0, sh = 0;
  if (!pictures::PngSize(st.bytes, sw, sh)) {
    FileProblem(st.arg, "not a PNG file");
    return false;
  }
  // Multiplied in 64 bits: 65536 x 65536 would be 0 in 32 bits and slip under the limit.
  if (std::uint64_t{sw} * sh > kMaxSheetPixels) {
    FileProblem(st.arg, "the sheet is " + Size(sw, sh) + " pixels, more than a sheet of a container holds");
    return false;
  }
  if (o.data) {
    FileInfo dataInfo;
    if (!CellsFromJson(o, sw, sh, width, height, frames, st.cells, dataInfo)) return false;
    inputs_.emplace_back(dataInfo, *o.data);
  } else if (!CellsFromGrid(o, sw, sh, width, height, frames, st.cells)) {
    return false;
  }
  // Only now the pixels: every cell is known to lie inside.
  const pictures::PngReport r = pictures::DecodePng(st.bytes, static_cast<int>(sw), static_cast<int>(sh), st.sheet);
  if (!r.Ok()) {
    FileProblem(st.arg, pictures::PngFaultText(r));
    return false;
  }
  // Swapping with an empty vector gives the compressed file's memory back, which clear() would
  // not, before the pictures are cut.
  std::vector<std::uint8_t>().swap(st.bytes);
  // A JSON may list its cells in any order, while Take promises frame order. No two cells share a
  // frame, so the result does not depend on how the sort treats equals.
  std::sort(st.cells.begin(), st.cells.end(), [](const Cell& a, const Cell& b) { return a.frame < b.frame; });
  return true;
}

#if !defined(_WIN32)
bool ImportCells::OpenDocument(const std::string& arg, int width, int height, int frames) {
  State& st = *state_;
  st.arg = arg;
  FileInfo info;
  if (!ReadWhole(arg, kMaxDocumentFileBytes, st.bytes, info)) return false;
  inputs_.emplace_back(info, arg);
  pictures::AseDocument& doc = st.document;
  if (const pictures::AseReport r = pictures::ReadAseDocument(st.bytes, doc); !r.Ok()) {
    FileProblem(arg, pictures::AseFaultText(r));
    return false;
  }
  // Pictures are neither scaled nor shifted, so the canvas has to match exactly.
  if (doc.width != width || doc.height != height) {
    FileProblem(arg, "the document's canvas is " + Size(doc.width, doc.height) + " pixels, and the container's " +
                         Size(width, height));
    return false;
  }
  // Without this, the loop at the end would add no cells and Open would succeed with nothing to
  // import.
  if (doc.Frames() == 0) {
    FileProblem(arg, "the document has no frames");
    return false;
  }
  // A document of a range of frames says which in its tag.
  std::string tag;
  // The first tag that parses as a range wins and the rest are ignored. Only its first number is
  // used; how many frames there are comes from the document itself.
  for (const pictures::AseTag& t : doc.tags)
    if (const auto range = ParseRangeTag(t.name)) {
      st.start = range->first;
      tag = t.name;
      break;
    }
  // With a tag "frames 5-8" and 4 frames, 5 - 1 + 4 = 8 fits a container of 10, and the cells
  // below are for frames 5 to 8. A container of 7 is refused.
  if (st.start - 1 + doc.Frames() > frames) {
    FileProblem(arg,
                "the document has " + std::to_string(doc.Frames()) + " frames" +
                    (tag.empty() ? "" : " from frame " + std::to_string(st.start) + " on (its tag \"" + tag + "\")") +
                    ", and the container " + std::to_string(frames));
    return false;
  }
  for (int k = 0; k < doc.Frames(); ++k) st.cells.push_back({st.start + k, 0, 0});
  return true;
}
#else
// Says nothing because TakeSheetImportWords has already refused --from on Windows with its own
// message.
bool ImportCells::OpenDocument(const std::string&, int, int, int) { return false; }
#endif

// `index` runs from 0 to Count() - 1 and is not checked.
bool ImportCells::Take(int index, ImportCell& cell) {
  State& st = *state_;
  const Cell& c = st.cells[static_cast<std::size_t>(index)];
  cell.frame = c.frame;
  cell.picture.width = st.width;
  cell.picture.height = st.height;
  if (st.sheet.rgba.empty()) {
#if !defined(_WIN32)
    cell.name = st.arg + " (frame " + std::to_string(index + 1) + ")";
    cell.picture.hasAlpha = true;
    // Draws by `index`, the document's own count from 0, not by c.frame, which the tag may have
    // shifted: index 0 of "frames 5-8" is named frame 1 of the document and goes into frame 5.
    if (const pictures::AseReport r = pictures::DrawAseFrame(st.document, index, st.budget, cell.picture.rgba);
        !r.Ok()) {
      // The message says that nothing was written, so a caller has to take every picture before it
      // makes its first change.
      FileProblem(st.arg, pictures::AseFaultText(r) + "; nothing written");
      return false;
    }
#endif
    return true;
  }
  cell.name = st.arg + " (cell at " + std::to_string(c.x) + "," + std::to_string(c.y) + ")";
  // The flag is the whole sheet's: a cell without a transparent pixel still carries it.
  cell.picture.hasAlpha = st.sheet.hasAlpha;
  // No bounds are checked here, as Open has already settled that the rectangle lies inside the
  // sheet. The sheet's width is needed to step from one row to the next.
  pictures::CutCell(st.sheet.rgba, static_cast<std::uint32_t>(st.sheet.width), c.x, c.y, st.width, st.height,
                    cell.picture.rgba);
  return true;
}

// Meaningful only after Open returned true: a JSON refused halfway leaves the cells accepted
// before the bad one.
int ImportCells::Count() const { return static_cast<int>(state_->cells.size()); }

}  // namespace vask::cli
