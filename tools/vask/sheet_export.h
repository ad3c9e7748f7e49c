#pragma once
// vask export --sheet: the frames of a container (or each eft layer of
// them) as the cells of one PNG, with the sheet JSON beside it (--data), so
// a paint program, an engine or a sheet tool takes the whole container at
// once. The cells are the pictures the PNG export draws, with its switches.
#include <optional>
#include <string>

#include "pictures/sheet.h"
#include "pictures/sheet_json.h"
#include "tools/vask/arguments.h"
#include "tools/vask/container_arg.h"
#include "tools/vask/frame_pictures.h"

namespace vask::cli {

// The help paragraphs of export's sheet and document (ends with an empty line).
extern const char* const kSheetExportHelp;

// --sheet and what goes with it.
struct SheetRequest {
  std::optional<std::string> sheet;  // --sheet OUT.png
  std::optional<std::string> data;   // --data OUT.json
  pictures::SheetDataForm form = pictures::SheetDataForm::hash;
  pictures::SheetOrder order = pictures::SheetOrder::rows;
  int columns = 0;  // 0: the nearest to a square
};

// "" or the usage problem of the name a sheet's option gives: a file's,
// neither empty nor "-" (standard input or output elsewhere; ./- names a
// file called -). `reading`: import reads it, export writes it.
std::string SheetFileProblem(const std::optional<std::string>& name, const char* option, bool reading);

// The options every command that takes a sheet shares: --columns N,
// --sheet-type rows|columns. "" or the usage problem.
std::string TakeSheetGrid(const Args& a, SheetRequest& o);

// export's --sheet, --data, --data-format, --columns and --sheet-type: ""
// or the usage problem. `layers`: --layers was given.
std::string TakeSheetOptions(const Args& a, bool layers, SheetRequest& o);

// What the sheet is made of: frames first … last (1-based) of `input`,
// each a cell (with `layers` each eft layer of them), RGBA with `alpha`,
// durations from `fps`.
struct SheetSource {
  const Container* input = nullptr;
  int first = 1;
  int last = 1;
  bool layers = false;
  bool alpha = false;
  int fps = 10;
  int workers = 1;  // threads that compress beside the drawing one
};

// Plans the grid and the names (checked before anything is written: none
// may be the container), draws every cell, writes the PNG and then the JSON,
// each whole or not at all. A usage problem prints `usageLine`. The exit code.
int WriteSheet(const SheetRequest& o, const SheetSource& src, FramePictures& drawn, const char* usageLine);

}  // namespace vask::cli
