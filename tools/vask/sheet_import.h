#pragma once
// The pictures `vask import` takes from a sprite sheet (--sheet, cut by its
// JSON or by the grid the export draws) or from a layered document (--from
// DOC.aseprite, each frame composited), each for the frame it goes into.
// Everything that can be checked without the pixels (sizes, the grid, every
// cell's rectangle and frame, the document's canvas, features and frame
// count) is checked when the file is opened, before the first picture is
// taken; a refusal says why on stderr.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pictures/png.h"
#include "platform/files.h"
#include "tools/vask/sheet_export.h"

namespace vask::cli {

// The help paragraphs of import's sheet and document (ends with an empty line).
extern const char* const kSheetImportHelp;

// What the command line asks the pictures to come from.
struct SheetImportRequest {
  SheetRequest sheet;                   // --sheet SHEET.png [--data JSON] [--columns N] [--sheet-type T]
  std::optional<std::string> document;  // --from DOC.aseprite
};

// The words of import's --sheet, --data, --columns, --sheet-type and --from
// as given.
struct SheetImportWords {
  std::optional<std::string> sheet, data, columns, sheetType, from;
};

// Those words checked: "" or the usage problem. `pairs`: --frame was given.
std::string TakeSheetImportWords(const SheetImportWords& w, bool pairs, SheetImportRequest& o);

struct ImportCell {
  int frame = 0;     // 1-based, the frame it replaces
  std::string name;  // where it comes from, for the report ("hero.png, cell at 64,0")
  pictures::PngPicture picture;
};

class ImportCells {
 public:
  ImportCells();
  ~ImportCells();
  ImportCells(const ImportCells&) = delete;
  ImportCells& operator=(const ImportCells&) = delete;

  // Reads and checks the sheet or the document for a container of `frames`
  // frames on a canvas of width × height. False after saying why.
  bool Open(const SheetImportRequest& o, int width, int height, int frames);
  // The files read, for the check that the import writes over none of them.
  const std::vector<std::pair<FileInfo, std::string>>& Inputs() const { return inputs_; }
  int Count() const;
  // Picture `index` (in frame order). False after saying why (a document's
  // frame whose pixels are damaged).
  bool Take(int index, ImportCell& cell);

 private:
  struct State;
  bool OpenSheet(const SheetRequest& o, int width, int height, int frames);
  bool OpenDocument(const std::string& arg, int width, int height, int frames);
  std::vector<std::pair<FileInfo, std::string>> inputs_;
  std::unique_ptr<State> state_;
};

}  // namespace vask::cli
