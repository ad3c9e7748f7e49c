// vask import: pictures put in place of frames exactly as Vaskmend's "open
// bmp" and replace do it, then the container saved through the atomic writer.

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/open.h"
#include "core/program.h"
#include "core/render.h"
#include "editor/bitmap_check.h"
#include "editor/encoder.h"
#include "editor/import.h"
#include "editor/open.h"
#include "editor/replace.h"
#include "pictures/import_diff.h"
#include "pictures/png.h"
#include "platform/files.h"
#include "platform/textconv.h"
#include "tools/vask/arguments.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"
#include "tools/vask/container_arg.h"
#include "tools/vask/document_export.h"
#include "tools/vask/import_from.h"
#include "tools/vask/import_picture.h"
#include "tools/vask/import_report.h"
#include "tools/vask/json.h"
#include "tools/vask/messages.h"
#include "tools/vask/naming.h"
#include "tools/vask/paths.h"
#include "tools/vask/sheet_import.h"
#include "tools/vask/stdio.h"

namespace vask::cli {

namespace {

constexpr const char* kImportUsage =
    "vask import CONTAINER --frame N IMAGE|- [--frame N IMAGE ...] [--transparent RRGGBB|background|none] "
    "[--wait SECONDS] [-o OUT] [--json] [--dry-run]\n"
    "       vask import CONTAINER --from DIR [--name PATTERN] [--transparent RRGGBB|background|none] "
    "[--wait SECONDS] [-o OUT] [--json] [--dry-run]\n"
    "       vask import CONTAINER --sheet SHEET.png [--data JSON] [--columns N] [--sheet-type rows|columns] "
    "[--transparent RRGGBB|background|none] [--wait SECONDS] [-o OUT] [--json] [--dry-run]\n"
    "       vask import CONTAINER --from DOC.aseprite [--wait SECONDS] [-o OUT] [--json] [--dry-run]";

// How long a container another program holds is waited for by default.
constexpr int kDefaultWaitSeconds = 10;

// The help as one printf format: the text is the screen a user reads, the
// function only fills in its values.
constexpr const char* kImportHelp =
    "usage: %s\n\n"
    "Replaces frame N (1-based) of a spr or gra container with a picture of the\n"
    "canvas's size, encoded into runs exactly as Vaskmend does it, and saves the\n"
    "container. The result is byte for byte what Vaskmend saves after the same\n"
    "imports, transparent colour and replaces. Several --frame N IMAGE pairs\n"
    "apply in order (the colour table of a 4- or 8-bit BMP carries over to the\n"
    "next, as in one Vaskmend session). The container is checked as Vaskmend\n"
    "checks it (Vaskmend's messages), but may hold up to 124 frames as Vaskview\n"
    "shows them, where Vaskmend opens at most 49: for a container of at most 49\n"
    "frames the result is byte for byte what Vaskmend saves.\n\n"
    "  --frame N IMAGE          the frame to replace and the picture (.bmp or .png);\n"
    "                           - reads it from standard input (a BMP or a PNG by\n"
    "                           its first bytes), once\n"
    "  --from DIR               every picture in DIR that --name gives for a frame\n"
    "                           of CONTAINER (.bmp or .png), in frame order: the\n"
    "                           inverse of vask export with the same --name. Frames\n"
    "                           without a picture are left as they are; a picture\n"
    "                           named for no frame of CONTAINER (hero_09.bmp of 8\n"
    "                           frames), or two for one frame, are refused before\n"
    "                           anything is written\n"
    "  --name PATTERN           with --from: the names, from {name} (CONTAINER's name\n"
    "                           without extension), {frame} and {frame:03} as for\n"
    "                           export; default {name}_{frame:02}\n"
    "  --transparent RRGGBB     the colour left out of the runs, compared on all 24\n"
    "                           bits before packing (default 000000, Vaskmend's\n"
    "                           starting choice); background: 202020, what F1 and\n"
    "                           vask render paint where no run draws; none: every\n"
    "                           pixel is opaque\n"
    "  --wait SECONDS           how long to wait for a CONTAINER that another program\n"
    "                           (or another vask import) holds, default 10; 0: refuse\n"
    "                           at once\n"
    "  -o OUT                   write the result to OUT and leave CONTAINER alone\n"
    "  --json                   the reports as one JSON document (below)\n"
    "  --dry-run                read, check, encode and report everything, but write\n"
    "                           nothing (no .bak either)\n\n"
    "%s"
    "Without -o, CONTAINER itself is replaced and CONTAINER.bak keeps the first\n"
    "original, with the container's permission bits: an existing .bak is never\n"
    "overwritten, and a failed import leaves no new one behind.\n\n"
    "CONTAINER is held from its reading until its replacement is in place: Vaskmend\n"
    "cannot open it meanwhile, and a second vask import of it waits (--wait) and\n"
    "then applies its pictures on top of the first one's result, or is refused\n"
    "with exit 1 when the time is up. Nothing is ever merged silently.\n\n"
    "The file is replaced, not rewritten: a new file takes the name, and a link\n"
    "named CONTAINER (or OUT) keeps pointing at the file it names, which is the one\n"
    "replaced. Other hard links of the old file are split off: they keep the old\n"
    "bytes (but see below). An OUT that is CONTAINER or one of the pictures (the\n"
    "same file under any name) is refused with exit 1.\n\n"
    "%s"
    "A BMP is checked exactly as Vaskmend checks it: the extension .bmp, at most\n"
    "2097152 bytes, \"BM\", 4, 8 or 24 bits, uncompressed, the canvas's size, and\n"
    "pixel rows inside the file; a refusal prints Vaskmend's message.\n"
#if defined(_WIN32)
    "A PNG is checked whole: every chunk's CRC, the pixel data as the Windows\n"
    "Imaging Component decodes it, palette indices inside the palette, the chunks\n"
    "up to IEND, at most 800 x 600; a refusal names the fault.\n"
#else
    "A PNG is checked whole: every chunk's CRC, the pixel data's zlib stream to\n"
    "its end and its checksum (Adler-32), palette indices inside the palette, the\n"
    "chunks up to IEND, at most 800 x 600, and at most 8 MiB of extra data (text\n"
    "and the like, decompressed) in one chunk and 16 MiB in all; a refusal names\n"
    "the fault.\n"
#endif
    "A PNG with transparency (an alpha channel or tRNS): alpha 0 is transparent and\n"
    "any other alpha is opaque; --transparent does not apply to it. A PNG without\n"
    "transparency is keyed by --transparent like a BMP.\n\n"
    "For each picture it reports the pixels that change against the frame it\n"
    "replaces, the pixels left transparent, the colours RGB565 merges, and the\n"
    "opaque pixels whose RGB565 value is the key colour's (a later BMP round trip\n"
    "with that key would drop them). A keyed picture in which nothing came out\n"
    "transparent but which holds the viewer's background (202020, or 808080 of\n"
    "the light blink phase) gets a line saying so, with the --transparent that\n"
    "makes those pixels transparent: an F1 or vask render BMP is imported with\n"
    "--transparent background to keep its frame's transparency. The reports are\n"
    "printed once the container has been written; an import that fails prints\n"
    "none. --json prints {\"container\":...,\"output\":...,\"backup\":...,\n"
    "\"dryRun\":...,\"frames\":[{\"frame\":N,\"picture\":...,\"pixels\":...,\n"
    "\"changed\":...,\"transparent\":...,\"mergedColours\":...,\"mergedValues\":...,\n"
    "\"merged\":[...],\"key\":...,\"keyCollisions\":...,\"firstCollision\":...,\n"
    "\"background\":{\"colour\":...,\"pixels\":...,\"option\":...} or null}]}.\n\n"
    "Exit codes: 0 written, 1 input refused or the file could not be written, 2 usage.\n";

void PrintImportHelp() { std::printf(kImportHelp, kImportUsage, kSheetImportHelp, kInPlaceWriteHelp); }

// Which input, if any, `target` would overwrite: the same file under any
// name. Empty when none.
std::string InputAt(const tstring& target, const std::vector<std::pair<FileInfo, std::string>>& inputs) {
  FileInfo out;
  if (PathInfo(target.c_str(), true, out) != FileError::none) return {};
  for (const auto& [info, name] : inputs)
    if (info.SameFile(out)) return name;
  return {};
}

bool Exists(const std::string& path) {
  tstring text;
  FileInfo info;
  return FromNativePath(path, text) && PathInfo(text.c_str(), false, info) == FileError::none;
}

// The command line's words as given, before their values are checked.
struct ImportWords {
  std::vector<std::string> positional;
  std::vector<Pair> pairs;
  std::optional<std::string> transparent, out, wait, from, name;
  bool json = false, dryRun = false;
  SheetImportWords sheet;  // --sheet and what goes with it; --from DOC.aseprite
};

// A word of the command line that is one of the import's options with a
// single value or none; false when it is no such option.
bool TakeSimpleOption(const std::string& arg,
                      const std::function<std::optional<std::string>(const std::string&)>& value, ImportWords& w,
                      std::string& problem) {
  const std::pair<const char*, std::optional<std::string>*> valued[] = {{"--transparent", &w.transparent},
                                                                        {"--wait", &w.wait},
                                                                        {"--from", &w.from},
                                                                        {"--name", &w.name},
                                                                        {"--output", &w.out},
                                                                        {"-o", &w.out},
                                                                        {"--sheet", &w.sheet.sheet},
                                                                        {"--data", &w.sheet.data},
                                                                        {"--columns", &w.sheet.columns},
                                                                        {"--sheet-type", &w.sheet.sheetType}};
  if (arg == "--json" || arg == "--dry-run") {
    (arg == "--json" ? w.json : w.dryRun) = true;
    return true;
  }
  for (const auto& [name, slot] : valued) {
    const std::string option = name;
    if (arg != option && (option == "-o" || arg.rfind(option + "=", 0) != 0)) continue;
    *slot = value(option);
    if (!*slot || (*slot)->empty()) problem = "option " + option + " needs a value";
    return true;
  }
  return false;
}

// --frame takes two words, so the import reads its command line itself; `--`
// ends the options. An exit code when the command ends there.
std::optional<int> ReadImportWords(const std::vector<std::string>& argv, ImportWords& w) {
  static const std::vector<std::string> kOptions = {"--frame", "--transparent", "-o",          "--output",  "--wait",
                                                    "--from",  "--name",        "--json",      "--dry-run", "--sheet",
                                                    "--data",  "--columns",     "--sheet-type"};
  // The word after i, when there is one and it is not another option.
  auto nextValue = [&argv](std::size_t i) { return i + 1 < argv.size() && !IsOptionWord(argv[i + 1], kOptions); };
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintImportHelp();
      return kExitOk;
    }
    auto value = [&](const std::string& name) -> std::optional<std::string> {
      if (arg.rfind(name + "=", 0) == 0) return arg.substr(name.size() + 1);
      if (arg == name && nextValue(i)) return argv[++i];
      return std::nullopt;
    };
    if (arg == "--frame" || arg.rfind("--frame=", 0) == 0) {
      const auto n = value("--frame");
      if (!n || !nextValue(i)) return Usage(kImportUsage, "--frame takes a frame number and a picture");
      const auto frame = ParseInt(*n, 1, kViewerFrameLimit);
      if (!frame) return Usage(kImportUsage, "--frame takes a frame number from 1 to 124");
      w.pairs.push_back({*frame, argv[++i]});
    } else if (std::string problem; TakeSimpleOption(arg, value, w, problem)) {
      if (!problem.empty()) return Usage(kImportUsage, problem);
    } else if (arg == "--") {
      w.positional.insert(w.positional.end(), argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(kImportUsage, "unknown option " + arg);
    } else {
      w.positional.push_back(arg);
    }
  }
  return std::nullopt;
}

// What the command line asks for.
struct ImportRequest {
  std::string container;
  std::vector<Pair> pairs;
  std::optional<std::string> from;  // --from DIR: the pairs come from its pictures
  NamePattern pattern;              // their names
  std::int32_t transparent = 0;     // Vaskmend starts with the box ticked and black
  int waitSeconds = kDefaultWaitSeconds;
  std::optional<std::string> out;
  bool json = false;
  bool dryRun = false;
  SheetImportRequest cells;  // --sheet or --from DOC.aseprite instead of pictures
};

// The pictures: --frame pairs, --from DIR with --name, a sheet, or --from
// DOC.aseprite (a document by its extension, a folder otherwise). "" or the
// usage problem.
std::string TakePictures(ImportWords& w, ImportRequest& o) {
  if (w.from && IsDocumentName(*w.from)) w.sheet.from = std::exchange(w.from, std::nullopt);
  if (std::string problem = TakeSheetImportWords(w.sheet, !w.pairs.empty() || w.from, o.cells); !problem.empty())
    return problem;
  const bool cells = o.cells.sheet.sheet || o.cells.document;
  if (w.from && !w.pairs.empty()) return "--from and --frame do not go together";
  if (w.name && !w.from) return "--name goes with --from DIR";
  if (!w.from && w.pairs.empty() && !cells)
    return "no --frame N IMAGE, --from DIR, --sheet or --from DOC.aseprite given";
  if (std::count_if(w.pairs.begin(), w.pairs.end(), [](const Pair& p) { return IsStandardStream(p.image); }) > 1)
    return "standard input (-) holds one picture";
  for (const Pair& pair : w.pairs)
    if (std::string problem = EmptyNameProblem(pair.image, "--frame " + std::to_string(pair.frame)); !problem.empty())
      return problem;
  std::string problem;
  const auto pattern = ParseNamePattern(w.name.value_or(kDefaultNamePattern), problem);
  if (!pattern) return problem;
  if (pattern->usesLayer || pattern->usesDir) return "an import's --name takes {name}, {frame} and {frame:03}";
  if (!IsPlainFileName(pattern->text)) return "--name gives a file name inside the folder: no '/' and no '..'";
  o.pattern = *pattern;
  o.from = std::move(w.from);
  o.pairs = std::move(w.pairs);
  return {};
}

// The command line; an exit code when it ends the command there.
std::optional<int> ParseImport(const std::vector<std::string>& argv, ImportRequest& o) {
  ImportWords w;
  if (const auto exit = ReadImportWords(argv, w)) return exit;
  if (w.positional.size() != 1)
    return Usage(kImportUsage, w.positional.empty() ? "no container given" : "one container at a time");
  if (std::string problem = EmptyNameProblem(w.positional[0], "CONTAINER"); !problem.empty())
    return Usage(kImportUsage, problem);
  if (IsStandardStream(w.positional[0]))
    return Usage(kImportUsage, "the container is a file (./- names one called -): it is read and replaced");
  if (std::string problem = TakePictures(w, o); !problem.empty()) return Usage(kImportUsage, problem);
  if (w.wait) {
    const auto seconds = ParseInt(*w.wait, 0, 3600);
    if (!seconds) return Usage(kImportUsage, "--wait takes a number of seconds from 0 to 3600");
    o.waitSeconds = *seconds;
  }
  if (w.transparent) {
    const auto c = ParseColour(*w.transparent);
    if (!c) return Usage(kImportUsage, "--transparent takes RRGGBB (hexadecimal), background or none");
    o.transparent = *c;
  }
  o.container = w.positional[0];
  o.out = std::move(w.out);
  o.json = w.json;
  o.dryRun = w.dryRun;
  return std::nullopt;
}

// The files the import reads and writes, and the container held and loaded
// as Vaskmend loads it.
struct ImportPlan {
  Container container;
  std::string targetArg;  // -o, or the container itself
  tstring target;
  std::string backupArg;  // CONTAINER.bak, kept when the container is replaced
  tstring backup;
  std::unique_ptr<EditorState> state = std::make_unique<EditorState>();
  InputFile held;
};

// The names (the container, the target, the backup) and the container's
// kind. An exit code when the command ends there.
std::optional<int> PlanImportNames(const ImportRequest& o, ImportPlan& p) {
  const auto container = ResolveContainer(ContainerArg{o.container, std::nullopt}, Voice::editor);
  if (!container) return kExitRefused;
  p.container = *container;
  p.targetArg = o.out ? *o.out : o.container;
  const auto target = PathText(p.targetArg);
  if (!target) return RefuseName(p.targetArg);
  p.target = *target;
  p.backupArg = o.container + ".bak";
  const auto backup = PathText(p.backupArg);
  if (!o.out && !backup) return RefuseName(p.backupArg);
  if (backup) p.backup = *backup;
  if (p.container.kind == SpriteKind::eft) {
    FileProblem(o.container, "an eft container: Vaskmend edits spr and gra containers only");
    return kExitRefused;
  }
  return std::nullopt;
}

// The container read and checked as Vaskmend opens it, held without sharing
// from this read until the new container is in place, so that no other
// import reads the old bytes meanwhile. An exit code when the command ends.
std::optional<int> LoadImportContainer(const ImportRequest& o, ImportPlan& p) {
  EditorState& s = *p.state;
  // Not the desktop's four blocks: the container's block is read into at its
  // full size (frames may grow it up to the limit) and the runs are encoded
  // into theirs; no picture buffer, since each picture is read on its own.
  s.probeBytes.resize(kContainerBufferSize);
  s.encoded.runs.resize(kRunsBufferSize);
  const tchar* path = p.container.path.c_str();
  FileError openError = FileError::none;
  p.held = InputFile::Open(path, &openError, o.waitSeconds * 1000);
  if (!p.held.IsOpen() && openError == FileError::sharingViolation) {
    FileProblem(o.container,
                FileErrorText(openError) + " (waited " + std::to_string(o.waitSeconds) + " s); nothing written");
    // What Vaskmend says of a container it cannot open.
    Refusal(EditorRefusalText(OpenFailure::cannotOpen, ShownText(o.container, p.container.path).c_str()));
    return kExitRefused;
  }
  NullUi ui;
  const ProbeResult r = p.held.IsOpen() ? LoadEditorContainer(s, ui, path, p.container.kind, p.held, kViewerFrameLimit)
                                        : ProbeResult{OpenFailureFor(openError), openError, {}, {}, 0};
  if (r.failure != OpenFailure::none) {
    // The frame limit is the viewer's, and so is the text that names it.
    const Voice voice = r.failure == OpenFailure::badFrameCount ? Voice::viewer : Voice::editor;
    return RefuseContainer(p.container, r.failure, r.errorCode, voice);
  }
  for (const Pair& pair : o.pairs)
    if (pair.frame > s.file.frameCount)
      return Usage(kImportUsage, "the container has " + std::to_string(s.file.frameCount) + " frames");
  return std::nullopt;
}

// One picture encoded as Vaskmend encodes it and spliced into the container
// in memory; its report added to `reports`. False after saying why not.
bool ApplyPicture(const std::string& container, EditorState& s, Pending& p, pictures::ImportDiffer& differ,
                  std::int32_t transparent, std::vector<PictureReport>& reports) {
  NullUi ui;
  pictures::ImportPicture picture;
  if (!p.png) {
    CopyBitmapPalette(p.bytes, p.check, s.palette);
    EncodeBitmap(s, ui, std::span<const std::uint8_t>(p.bytes).subspan(p.check.pixelOffset), transparent, p.check.width,
                 p.check.height, p.check.bitCount);
  } else {
    picture = pictures::PictureFromPng(p.picture, transparent);
    std::uint32_t key = 0;
    const std::vector<std::uint8_t> rows = pictures::KeyedBmpRows(picture, key);
    EncodeBitmap(s, ui, rows, static_cast<std::int32_t>(key), picture.width, picture.height, 24);
  }
  const int c = p.pair.frame - 1;
  const std::span<const std::uint8_t> current = EditorFrameBytes(s, c);
  const std::vector<std::uint8_t> replaced(current.begin(), current.end());
  const std::span<const std::uint8_t> encoded = EncodedRuns(s.encoded);
  const SpliceResult spliced = SpliceFrame(s.file, c, encoded);
  if (spliced == SpliceResult::tooLong) {
    FileProblem(container, "frame " + std::to_string(p.pair.frame) +
                               ": the container would grow past 2097152 bytes; nothing written");
    return false;
  }
  if (spliced != SpliceResult::done) {
    FileProblem(container,
                "frame " + std::to_string(p.pair.frame) + ": the frame table does not fit the file; nothing written");
    return false;
  }
  PictureReport& report = reports.emplace_back();
  report.pair = p.pair;
  report.key = transparent;
  report.diff = p.png ? differ.Diff(replaced, encoded, s.left, picture, transparent)
                      : differ.Diff(replaced, encoded, s.left, p.bytes, p.check, s.palette, transparent);
  report.background = FindBackground(p, report.diff, transparent, s.palette);
  return true;
}

// The pictures of a sheet or a document, each applied as a PNG of its
// frame would be. False after saying why.
bool ApplyCells(const ImportRequest& o, EditorState& s, pictures::ImportDiffer& differ,
                std::vector<PictureReport>& reports, std::vector<std::pair<FileInfo, std::string>>& inputs) {
  ImportCells cells;
  if (!cells.Open(o.cells, s.left.width, s.left.height, s.file.frameCount)) return false;
  inputs.insert(inputs.end(), cells.Inputs().begin(), cells.Inputs().end());
  Pending p;
  p.png = true;
  ImportCell cell;
  for (int i = 0; i < cells.Count(); ++i) {
    if (!cells.Take(i, cell)) return false;
    p.pair = {cell.frame, cell.name};
    p.picture = std::move(cell.picture);
    if (!ApplyPicture(o.container, s, p, differ, o.transparent, reports)) return false;
    cell.picture = std::move(p.picture);  // its buffer serves the next
  }
  return true;
}

// The new container written and flushed first; the .bak only once that has
// worked, and the rename last, so a failure leaves nothing new behind.
// Nothing that was read is overwritten: not the container through -o, not a
// picture. `backup` gets the .bak's name when one was made.
int SaveImport(const ImportRequest& o, ImportPlan& p, const std::vector<std::uint8_t>& original,
               const std::vector<std::pair<FileInfo, std::string>>& pictureInputs, std::string& backup) {
  std::vector<std::pair<FileInfo, std::string>> inputs;
  if (FileInfo info; o.out && p.held.Info(info)) inputs.emplace_back(info, o.container);
  inputs.insert(inputs.end(), pictureInputs.begin(), pictureInputs.end());
  if (const std::string input = InputAt(p.target, inputs); !input.empty())
    return RefuseOverwritingInput(p.targetArg, input);
  const EditorState& s = *p.state;
  WriteOptions options;
  options.held = &p.held;
  FileResult err;
  PendingWrite write = PendingWrite::Prepare(
      p.target.c_str(), std::span<const std::uint8_t>(s.file.bytes.data(), s.file.length), options, &err);
  if (!write.IsReady()) {
    WriteFailed(p.targetArg, err);
    return kExitRefused;
  }
  if (!o.out && !Exists(p.backupArg)) {
    FileInfo info;
    WriteOptions backupOptions;
    backupOptions.newFileMode = p.held.Info(info) ? static_cast<int>(info.mode & 0777) : -1;
    if (const FileResult backupErr = WriteFileAtomic(p.backup.c_str(), original, backupOptions); !backupErr.Ok()) {
      WriteFailed(p.backupArg, backupErr, "the original cannot be kept here, so nothing is written");
      return kExitRefused;
    }
    backup = p.backupArg;
  }
  err = write.Commit();
  if (!err.Ok()) {
    if (!backup.empty()) DeleteRegularFile(p.backup.c_str());
    WriteFailed(p.targetArg, err);
    return kExitRefused;
  }
  p.held.Close();
  return kExitOk;
}

}  // namespace

namespace {

// The reports, once the container is written (or would be), and the line
// that says where it went; or all of it as one JSON document.
void PrintReports(const ImportRequest& o, const ImportPlan& p, const std::vector<PictureReport>& reports,
                  const std::string& backup) {
  if (o.json) {
    std::string frames;
    for (const PictureReport& r : reports) {
      if (!frames.empty()) frames += ",";
      frames += ReportJson(r);
    }
    std::string text = "{";
    text += JsonNameMembers("container", o.container) + ",";
    text += JsonNameMembers("output", p.targetArg);
    Out(text + ",\"backup\":" + (backup.empty() ? std::string("null") : JsonString(backup)) +
        ",\"dryRun\":" + (o.dryRun ? "true" : "false") + ",\"frames\":[" + frames + "]}\n");
    return;
  }
  for (const PictureReport& r : reports) Out(ReportText(r));
  if (o.dryRun) {
    Out("would write " + Shown(p.targetArg) + "\n");
    Error("dry run: nothing was written");
    return;
  }
  Out("wrote " + Shown(p.targetArg) + (backup.empty() ? "" : " (the original is kept in " + Shown(backup) + ")") +
      "\n");
}

}  // namespace

int RunImport(const std::vector<std::string>& argv) {
  ImportRequest o;
  if (const auto exit = ParseImport(argv, o)) return *exit;
  ImportPlan p;
  if (const auto exit = PlanImportNames(o, p)) return *exit;
  if (const auto exit = LoadImportContainer(o, p)) return *exit;
  EditorState& s = *p.state;
  if (o.from && !PicturesFrom(*o.from, o.pattern, StemOf(o.container), s.file.frameCount, o.pairs)) return kExitRefused;
  // One picture at a time: read, checked, encoded into the container held in
  // memory, and dropped, so that memory does not grow with the number of
  // pictures. Nothing reaches a file before every picture has passed.
  const std::vector<std::uint8_t> original(s.file.bytes.begin(), s.file.bytes.begin() + s.file.length);
  std::vector<PictureReport> reports;
  std::vector<std::pair<FileInfo, std::string>> pictureInputs;
  // The picture's buffers and the report's tables serve every picture in turn.
  Pending picture;
  pictures::ImportDiffer differ;
  if ((o.cells.sheet.sheet || o.cells.document) && !ApplyCells(o, s, differ, reports, pictureInputs))
    return kExitRefused;
  for (const Pair& pair : o.pairs) {
    if (!ReadPicture(pair, s, picture)) return kExitRefused;
    if (!picture.fromStdin) pictureInputs.emplace_back(picture.identity, picture.pair.image);
    if (!ApplyPicture(o.container, s, picture, differ, o.transparent, reports)) return kExitRefused;
  }
  std::string backup;
  if (!o.dryRun)
    if (const int exit = SaveImport(o, p, original, pictureInputs, backup); exit != kExitOk) return exit;
  PrintReports(o, p, reports, backup);
  return kExitOk;
}

}  // namespace vask::cli
