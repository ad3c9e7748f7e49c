// vask export: every frame (or a range, or each eft layer) of a container as
// BMP files byte for byte what Vaskview's F1 saves, as PNG with real alpha,
// or as one animated GIF or WebP.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/program.h"
#include "pictures/animation.h"
#include "tools/vask/arguments.h"
#include "tools/vask/batch.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"
#include "tools/vask/container_arg.h"
#include "tools/vask/document_export.h"
#include "tools/vask/export_pictures.h"
#include "tools/vask/export_plan.h"
#include "tools/vask/messages.h"
#include "tools/vask/naming.h"
#include "tools/vask/paths.h"
#include "tools/vask/schemes.h"
#include "tools/vask/sheet_export.h"

namespace vask::cli {

namespace {

// From the output's extension, .gif or .webp in any case; nullopt otherwise.
std::optional<AnimationFormat> AnimationFormatFor(const std::string& path) {
  const auto dot = path.rfind('.');
  // A separator behind the last dot puts the dot in a folder name: out.gif/frames has no
  // extension. Both slashes are looked for on every platform.
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return std::nullopt;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == "gif") return AnimationFormat::gif;
  if (ext == "webp") return AnimationFormat::webp;
  return std::nullopt;
}

// The Windows build writes GIF only: it has the system's GIF encoder, and no
// WebP animation encoder.
#if defined(_WIN32)
#define VASK_ANIMATIONS "OUT.gif"
#define VASK_ANIMATION_CHOICES "OUT.gif"
#else
// Macros, because the usage and the messages join them to neighbouring string literals at compile
// time. The first has the form of a usage line, the second reads inside a sentence. What they
// offer has to agree with what TakeAnimation accepts on the same platform.
#define VASK_ANIMATIONS "OUT.gif|OUT.webp"
#define VASK_ANIMATION_CHOICES "OUT.gif or OUT.webp"
#endif

}  // namespace

// The four forms of the command in one string: frame pictures, an animation, a sheet and a
// document. It is printed behind "usage: ", which is seven characters wide, so each later form
// starts with seven spaces to line up.
const char* const kExportUsage =
    "vask export FILE... [--kind K] [--frames A-B] [--format bmp|png] [--alpha] [--layers] [--scheme S] [--mask] "
    "[--opaque] [-o DIR] [--name PATTERN] [--json] [--dry-run] [-r] [-j N]\n"
    "       vask export FILE --animate " VASK_ANIMATIONS
    " [--fps N] [--kind K] [--frames A-B] [--alpha] [--scheme S] "
    "[--mask] [--opaque]\n"
    "       vask export FILE --sheet OUT.png [--data OUT.json] [--data-format json-hash|json-array] [--columns N] "
    "[--sheet-type rows|columns] [--fps N] [--kind K] [--frames A-B] [--alpha] [--layers] [--scheme S] [--mask] "
    "[--opaque]\n"
    "       vask export FILE --format aseprite [-o OUT.aseprite] [--fps N] [--kind K] [--frames A-B] [--scheme S]";

namespace {

// The help as one printf format: the text is the screen a user reads, the
// function only fills in its values.
constexpr const char* kExportHelp =
    "usage: %s\n\n"
    "Writes frames of a container as pictures. A BMP is byte for byte what\n"
    "Vaskview's F1 saves for that frame and those switches (blink phase 0).\n\n"
    "  --kind K         open as spr, gra or eft (default: from the file's extension)\n"
    "  --frames A-B     frames A to B, 1-based and inclusive; N alone for one frame\n"
    "                   (default: all)\n"
    "  --format F       bmp (default) or png\n"
    "  --alpha          png and --animate only: pixels no run covers get alpha 0,\n"
    "                   covered pixels alpha 255. eft layers are composited over\n"
    "                   a transparent background (see below)\n"
    "  --layers         eft only: each of the eight layers as its own picture,\n"
    "                   drawn alone with its own blend weights\n"
    "  --scheme S       colouring scheme of gra frames, 0-40 or its name (default\n"
    "                   0, none; vask schemes lists them with the viewer's numbers)\n"
    "  --mask           the mask display: opaque pixels white (eft: layer colours)\n"
    "  --opaque         eft layers drawn without translucency\n"
    "  -o DIR           folder to write into, made if missing (default: beside the\n"
    "                   container)\n"
    "  --name PATTERN   file names from the tokens {name} (the container's name\n"
    "                   without extension), {frame}, {frame:03} (zero-padded to 3,\n"
    "                   any width 1-9), {layer} (0-7, with --layers only) and\n"
    "                   {dir}/ (the container's folder below a folder given with\n"
    "                   -r, nothing at its top: -o OUT --name '{dir}/{name}_{frame:02}'\n"
    "                   mirrors the tree in OUT); .bmp or .png is added unless the\n"
    "                   pattern ends with it. Default {name}_{frame:02} (abc_01.bmp,\n"
    "                   the viewer's name), with --layers\n"
    "                   {name}_{frame:02}_layer{layer}. A name, not a path: no\n"
    "                   other '/' and no '..'\n"
    "  --json           one JSON document on standard output: {\"containers\":[...]},\n"
    "                   each {\"file\":...,\"pictures\":[{\"file\":...,\"frame\":N,\n"
    "                   \"layer\":L or null,\"bytes\":SIZE}]} with every file written,\n"
    "                   and \"error\" for one that failed; \"dryRun\" says whether\n"
    "                   anything was written\n"
    "  --dry-run        read, draw and encode everything and report it (the\n"
    "                   listing or --json), but write nothing and make no folder\n"
    "%s\n"
    "Each picture is a new file in the folder: a link already there under its name\n"
    "is replaced by it, and what the link points to is left alone. A name that is\n"
    "the container itself is refused before anything is written (exit 1).\n\n"
    "Of several containers (or a folder with -r), each is exported in the order\n"
    "given; every name is known before the first picture is written, and two\n"
    "containers that would write one file are refused then (exit 2). One that is\n"
    "refused or cannot be written does not stop the others; the exit code is the\n"
    "worst of them, and a summary line on stderr ends the run.\n\n"
    "eft with --alpha: each layer is laid \"over\" what lies below with its blend\n"
    "weight as its share. Colour mixes exactly as the viewer blends it, over\n"
    "black (premultiplied); alpha grows by the layer's green weight, the larger\n"
    "of its two: A' = ((255 - wg) x A + wg x 255) / 255, from 0. The stored colour\n"
    "is the premultiplied one divided by alpha. A pixel no layer covers stays\n"
    "transparent (alpha 0); every covered pixel has alpha 4 or more. With --opaque\n"
    "or --mask, eft follows the plain rule (covered 255, uncovered 0). Under alpha 0\n"
    "the colour bytes keep the background the viewer drew.\n\n"
    "On a terminal a progress line shows (containers and pictures done, of how\n"
    "many); otherwise each written file is printed on its own line. A\n"
    "container's pictures are written in frame order; the first one that cannot\n"
    "be written ends that container's export (nothing after it is written) with\n"
    "a message naming the file and the cause.\n\n"
    "Animation:\n"
#if defined(_WIN32)
    "  --animate OUT    the frames as one animated GIF, OUT.gif (in any case),\n"
    "                   through the Windows Imaging Component, frame after frame as\n"
#else
    "  --animate OUT    the frames as one animated picture, OUT.gif or OUT.webp\n"
    "                   (the extension in any case chooses), frame after frame as\n"
#endif
    "                   the viewer steps them, each drawn as for a PNG; it loops\n"
    "                   forever. --kind, --frames, --alpha, --scheme, --mask and\n"
    "                   --opaque mean what they mean above; --format, -o, --name,\n"
    "                   --layers, --json, --dry-run and more than one container\n"
    "                   do not go with it. OUT is replaced whole or not at all\n"
    "                   (in a folder that takes no new file, see below)\n"
    "  --fps N          frames a second, %d-%d (default %d)\n\n"
    "A GIF holds at most 256 colours a frame: a frame within that keeps its colours\n"
    "exactly (one table for all frames when they all fit), a larger one takes the\n"
    "median cut of its colours, without dithering. Its delays count hundredths of a\n"
    "second, 100 / N rounded to the nearest (10 fps: 10, 30 fps: 3). A GIF pixel is\n"
    "there or not: with --alpha, alpha 0 is transparent and any other alpha opaque,\n"
#if defined(_WIN32)
    "its colour over black. The frames are those the Linux build writes. WebP\n"
    "animation is written by the Linux build only.\n"
#else
    "its colour over black. A WebP is lossless, every colour and alpha exact, frame\n"
    "k starting at k x 1000 / N ms rounded.\n"
#endif
    "\n"
    "%s"
    "%s"
    "Exit codes: 0 written, 1 input refused or a file could not be written, 2 usage.\n";

void PrintExportHelp() {
  // The arguments have to follow the conversions of kExportHelp in type and order: two texts, the
  // lowest, highest and default frame rate as numbers, then two more texts. The platform branches
  // of the help hold no conversions, so one list serves both. A plain percent sign added to the
  // help has to be doubled.
  std::printf(kExportHelp, kExportUsage, kBatchOptionsHelp, pictures::kAnimationMinFps, pictures::kAnimationMaxFps,
              pictures::kAnimationDefaultFps, kSheetExportHelp, kInPlaceWriteHelp);
}

// --animate and --fps: "" or the usage problem. --animate writes one named
// file: the options that name or shape the frame files do not apply to it.
std::string TakeAnimation(const Args& a, ExportRequest& o) {
  // Stored before any test, since TakeDrawing reads it afterwards to decide whether --alpha is
  // allowed without --format png.
  o.animate = a.Value("--animate");
  // A sheet's JSON and a document give each frame its duration too.
  if (a.Value("--fps") && !o.animate && !a.Has("--data") && a.Value("--format") != "aseprite")
    return "--fps needs --animate, --data or --format aseprite";
  // Comes before the return for no animation, because the frame rate also serves a sheet's JSON
  // and a document.
  if (!TakeNumber(a, "--fps", pictures::kAnimationMinFps, pictures::kAnimationMaxFps, o.fps))
    return "--fps takes a number from " + std::to_string(pictures::kAnimationMinFps) + " to " +
           std::to_string(pictures::kAnimationMaxFps);
  if (!o.animate) return {};
  // An inline "--animate=" gets past Parse with an empty value and is stopped here.
  if (o.animate->empty()) return EmptyNameProblem(*o.animate, "--animate");
  // Both -o and --output are listed because Parse keeps an option under the spelling that was
  // typed.
  for (const char* alone : {"--format", "-o", "--output", "--name", "--layers", "--json", "--dry-run"})
    if (a.Has(alone)) return std::string(alone) + " does not go with --animate";
  // Needs o.batch, so TakeContainers has to run before this function.
  if (o.batch.Many()) return "--animate writes one file: give one container";
  const auto format = AnimationFormatFor(*o.animate);
  if (!format) return "--animate writes " VASK_ANIMATION_CHOICES;
#if defined(_WIN32)
  // AnimationFormatFor knows webp on every platform, so this build can say where it is written
  // instead of calling the extension unknown.
  if (*format == AnimationFormat::webp) return "WebP animation is written on Linux only: --animate writes OUT.gif here";
#endif
  o.animation = *format;
  return {};
}

// How each picture is drawn and which frames: "" or the usage problem.
std::string TakeDrawing(const Args& a, ExportRequest& o) {
  // The default stands in for a missing option in this function only. ParseExport hands
  // TakeDocumentOptions an empty text in that case, so the two see a missing --format differently.
  const std::string format = a.Value("--format").value_or("bmp");
  if (format != "bmp" && format != "png" && format != "aseprite") return "--format takes bmp, png or aseprite";
  // False for aseprite as well as for bmp, so a false value alone does not mean a BMP.
  o.png = format == "png";
  o.alpha = a.Has("--alpha");
  // A sheet's pictures are the PNG export's; a document's have alpha always.
  if (o.alpha && !o.png && !o.animate && !a.Has("--sheet") && format != "aseprite")
    return "--alpha needs --format png (a BMP has no alpha)";
  if (std::string problem = TakeSchemeOption(a, o.scheme); !problem.empty()) return problem;
  const auto frames = a.Value("--frames");
  // Kept apart from the range itself, so later steps can tell a range that was asked for from the
  // default. The test below knows only the viewer's limit; how many frames a container really has
  // is not known while parsing.
  o.framesGiven = frames.has_value();
  if (frames && !ParseFrameRange(*frames, kViewerFrameLimit, o.first, o.last))
    return "--frames takes A-B (1-based, A <= B) or one frame number";
  // Only noted here: the kind of the containers is not looked at, although the option is for eft.
  // TakeSheetOptions and TakeNaming use the value, so they have to come later.
  o.layers = a.Has("--layers");
  o.mask = a.Has("--mask");
  o.opaque = a.Has("--opaque");
  return {};
}

// Where the frame files go and their names: "" or the usage problem.
std::string TakeNaming(const Args& a, ExportRequest& o) {
  std::string problem;
  const auto name = a.Value("--name");
  // The default depends on --layers, because without the layer in the name all eight layers of a
  // frame would share one file name. A pattern given with --name replaces either default.
  const auto pattern =
      ParseNamePattern(name.value_or(o.layers ? kDefaultLayerNamePattern : kDefaultNamePattern), problem);
  if (!pattern) return problem;
  // Without --layers a picture belongs to no single layer, so the token would have no value to
  // show.
  if (pattern->usesLayer && !o.layers) return "{layer} in --name needs --layers";
  if (!IsPlainFileName(pattern->text)) return "--name gives a file name inside the folder: no '/' and no '..'";
  o.pattern = *pattern;
  o.dir = OutputOption(a);
  // A missing option is fine and means the folder of the container; an empty one, as from
  // "--output=", is a usage problem.
  if (o.dir && o.dir->empty()) return "-o takes a folder";
  return {};
}

// --sheet and --format aseprite write one file, of one container, under the
// name their own option gives: "" or the usage problem.
std::string TakeOneFile(const Args& a, const ExportRequest& o) {
  // Reads what TakeSheetOptions and TakeDocumentOptions have filled in, so it has to run after
  // both. For plain frame export it has nothing to refuse.
  if (!o.sheet.sheet && !o.document.on) return {};
  const std::string what = o.sheet.sheet ? "--sheet" : "--format aseprite";
  for (const char* alone : {"--json", "--dry-run"})
    if (a.Has(alone)) return std::string(alone) + " does not go with " + what;
  if (o.batch.Many()) return what + " writes one file: give one container";
  return {};
}

// The command line; an exit code when it ends the command there.
std::optional<int> ParseExport(const std::vector<std::string>& argv, ExportRequest& o) {
  // The options that take a value come first, the flags second. Parse refuses whatever is in
  // neither list, so a new option has to be entered here as well as in the function that reads it.
  const Args a =
      Parse(argv,
            {"--kind", "--frames", "--format", "--scheme", "-o", "--output", "--name", "--animate", "--fps",
             kJobsOption, "--sheet", "--data", "--data-format", "--columns", "--sheet-type"},
            {"--alpha", "--layers", "--mask", "--opaque", "--json", "--dry-run", kRecursiveOption, kRecursiveShort});
  // Asked before the error, so "--help --bogus" shows the help. In "--bogus --help" parsing ends
  // at the first word and the result is a usage error.
  if (a.help) {
    PrintExportHelp();
    return kExitOk;
  }
  if (!a.error.empty()) return Usage(kExportUsage, a.error);
  // The first problem skips the remaining steps, and the order matters. The containers fill
  // o.batch, which TakeAnimation tests; TakeAnimation fills o.animate, which TakeDrawing tests;
  // TakeDrawing sets o.layers, which the sheet and naming steps use. TakeOneFile comes last
  // because it depends on the sheet and document steps.
  std::string problem = TakeContainers(a, false, o.batch, o.kind);
  if (problem.empty()) problem = TakeAnimation(a, o);
  if (problem.empty()) problem = TakeDrawing(a, o);
  if (problem.empty()) problem = TakeSheetOptions(a, o.layers, o.sheet);
  if (problem.empty()) problem = TakeDocumentOptions(a, a.Value("--format").value_or(""), o.document);
  // For a document -o names the file itself, so it must not be read as a folder, and there is no
  // name pattern to apply.
  if (problem.empty() && !o.document.on) problem = TakeNaming(a, o);
  if (problem.empty()) problem = TakeOneFile(a, o);
  o.json = a.Has("--json");
  o.dryRun = a.Has("--dry-run");
  if (!problem.empty()) return Usage(kExportUsage, problem);
  return std::nullopt;
}

// How one container's pictures go out in a batch of `count`: alone, or one
// of many on the batch's threads (then drawn and written on the same one
// when there are at least as many containers as threads).
ExportMode ModeFor(const ExportRequest& o, std::size_t count, BatchProgress& progress) {
  ExportMode mode;
  mode.alone = count == 1;
  // Only the address is kept, so the progress object has to outlive the mode and every export that
  // uses it.
  mode.counts = &progress;
  // A job count of 0 is taken as 1.
  const unsigned jobs = std::max(o.batch.jobs, 1u);
  // One encoder for each processor beside the drawing thread, as many as
  // are useful: the drawing thread keeps up with about eight.
  mode.workers = count == 1      ? std::min(jobs, 8u)
                 : count >= jobs ? 0u
                                 : std::min(jobs / static_cast<unsigned>(count), 8u);
  return mode;
}

}  // namespace

// Works in two passes over the containers: the first plans each export, the second draws and
// writes. Between them the single-file forms branch off and clashing names are refused, both of
// which need the finished plans.
int RunExport(const std::vector<std::string>& argv) {
  ExportRequest o;
  if (const auto exit = ParseExport(argv, o)) return *exit;
  int worst = kExitOk;
  const std::vector<BatchItem> items = ListContainers(o.batch, worst);
  // Sized in full before the batch starts, so each planning call fills its own element and the
  // vector does not move while threads hold references into it.
  std::vector<ExportPlan> plans(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) plans[i].item = items[i];
  BatchRun run;
  run.jobs = o.batch.jobs;
  run.label = [&](std::size_t i) { return items[i].arg; };
  run.after = SameFileOrder(items);
  // Every container's names before any picture is written.
  RunBatch(plans.size(), run, [&](std::size_t i) {
    ExportPlan& p = plans[i];
    p.code = PlanExport(o, p);
    // Stored with the plan because the second pass comes later, and with --json it hands refused
    // plans on as well.
    if (p.code != kExitOk) p.refusal = FirstProblem();
    // The result of this first batch is not used; the steps below read the code kept in each plan.
    return p.code;
  });
  // The forms that write one file leave here, before names are claimed and before progress and
  // separators are set up for frame files. A plan that was refused returns its own code without an
  // export being tried.
  if (o.animate) return plans.front().code != kExitOk ? plans.front().code : ExportAnimation(o, plans.front());
  if (o.sheet.sheet || o.document.on)
    return plans.front().code != kExitOk ? plans.front().code : ExportWhole(o, plans.front());
  // A clash shows only when the names of all containers are compared, so this stands between the
  // two passes. It ends the whole run while no picture has been written yet.
  if (const int clash = ClaimExportNames(plans); clash != kExitOk) return clash;
  BatchProgress progress;
  // Summed before the second batch starts, so the progress line knows its total from the first
  // picture on.
  for (const ExportPlan& p : plans) progress.picturesTotal += p.outputs.size();
  // JSON mode shows no progress line, but the counts still reach the exports through the mode, and
  // the summary below needs them.
  run.progress = o.json ? nullptr : &progress;
  // Set only now, so the planning batch, which runs with the same settings, puts no commas on
  // standard output.
  run.separator = std::string(o.json ? "," : "");
  const ExportMode mode = ModeFor(o, plans.size(), progress);
  // Comes after the clash test, so a refused run leaves no half document behind.
  if (o.json) Out("{\"containers\":[");
  const BatchOutcome done = RunBatch(plans.size(), run, [&](std::size_t i) {
    // A container refused while planning has said why; in JSON it is listed.
    if (plans[i].code != kExitOk && !o.json) return plans[i].code;
    // With --json, refused plans get here too, so ExportPictures has to be able to take a plan
    // whose code is not kExitOk.
    return ExportPictures(o, plans[i], mode);
  });
  // Closes the array opened above and has to follow the whole batch, since each container's entry
  // is written from within it.
  if (o.json) Outf("],\"dryRun\":%s}\n", o.dryRun ? "true" : "false");
  if (o.batch.Many()) {
    // Read after RunBatch has returned, so the counting is finished. The same number serves a dry
    // run, where only the wording changes.
    std::size_t pictures = progress.pictures.load();
    PrintBatchSummary(
        plans.size(), done,
        "; " + std::to_string(pictures) + (o.dryRun ? " pictures would be written" : " pictures written"));
  }
  // Goes to stderr, so a JSON document on standard output stays whole.
  if (o.dryRun) Error(std::string("dry run: nothing was written"));
  // Joins the listing's code with that of the second batch. Codes from planning are in the latter,
  // because without --json the callback returns them unchanged.
  return std::max(worst, done.worst);
}

}  // namespace vask::cli
