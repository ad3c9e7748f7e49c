// vask export --sheet and import --sheet, driven as processes: every cell is
// the PNG export's picture of its frame where the grid puts it, the JSON has
// the fields sheet readers look for, a sheet exported and imported again
// gives the container back byte for byte, and sheets or JSON that do not fit
// are refused with the reason before anything changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/tools/sheet_fixtures.h"
#include "tests/tools/vask_process.h"

namespace vask {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Quote;

// vask run with the names in `args` taken inside `dir`: every word that is
// not an option, a number or a value of --sheet-type, --data-format or
// --frames gets the folder in front.
testing::VaskRun RunIn(const TempDir& dir, const std::string& args) {
  // Words are split at white space alone, so a test's names cannot hold spaces; the temporary
  // folder's path may, since Quote is applied after the folder is put in front.
  std::string line, word;
  std::string previous;
  std::istringstream in(args);
  while (in >> word) {
    // A range such as 3-7 is not all digits and json-hash does not start with a dash, so both
    // would pass for file names. The option before a word is what marks it as a plain value.
    const bool value = previous == "--sheet-type" || previous == "--data-format" || previous == "--frames" ||
                       previous == "--columns" || previous == "--fps" || previous == "--scheme" ||
                       previous == "--format";
    // In "import hero.gra --frame 1 a.png" the word 1 stays because it is all digits, while
    // hero.gra and a.png get the folder. A lone "-" starts with a dash and so reaches vask
    // unchanged, which the usage cases for standard input and output depend on.
    const bool name = !value && word[0] != '-' && word.find_first_not_of("0123456789") != std::string::npos &&
                      word != "export" && word != "import";
    line += (line.empty() ? "" : " ") + (name ? Quote(dir.File(word)) : word);
    // Set for each word, names and values included, so an option marks just the one word right
    // after it.
    previous = word;
  }
  return testing::RunVaskIn(dir.path(), line);
}

// What python's json module makes of a file: exit 0 with the summary the
// script prints, so the JSON is checked by a parser that is not ours.
std::string PythonJson(const std::string& path, const std::string& script) {
  // The script runs with the parsed document in d. Standard error is joined to standard output, so
  // a Python traceback lands in the returned text and shows up in the caller's failed comparison.
  const std::string cmd = "python3 -c " + Quote("import json, sys\nd = json.load(open(sys.argv[1]))\n" + script) + " " +
                          Quote(path) + " 2>&1";
  std::string out;
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    // fread gives 0 at the end of the pipe; until then each chunk is appended by its length, as
    // buf is not terminated.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(VaskSheet, EachCellIsThePngExportsPictureWhereTheGridPutsIt) {
  // One export run twice, as a sheet and as single PNG files. The options column goes to both runs
  // so that the pictures can be equal; sheetOptions goes to the sheet run alone, as it just moves
  // cells about.
  struct Case {
    std::string sample;
    std::string options;  // for both exports
    std::string sheetOptions;
    int frames, layers;
    // With no --columns the default is 3 for 5, 6 and 8 cells. With --layers it is the number of
    // frames when each layer is a row, and the number of layers when each layer is a column: 6 and
    // 8 in the last two cases.
    int columns;  // the grid's, as the test works it out
    bool columnOrder;
    bool alpha;
  };
  // hero.gra 8 frames, slime.spr 6, spark.eft 6.
  const Case cases[] = {
      {"hero.gra", "--alpha", "", 8, 1, 3, false, true},
      {"hero.gra", "--scheme 2 --frames 2-6", "", 5, 1, 3, false, false},
      {"slime.spr", "--alpha", "--columns 4 --sheet-type columns", 6, 1, 4, true, true},
      {"spark.eft", "--alpha", "", 6, 1, 3, false, true},
      {"spark.eft", "--opaque --alpha", "--sheet-type rows", 6, 1, 3, false, true},
      {"spark.eft", "--layers --alpha", "", 6, 8, 6, false, true},
      {"spark.eft", "--layers --alpha --frames 3-4", "--sheet-type columns", 2, 8, 8, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample + " " + c.options + " " + c.sheetOptions);
    // A new folder for each case, because the PNG files are found by listing png/ and files from
    // an earlier case would be counted too.
    TempDir dir;
    const auto sheet =
        testing::RunVaskIn(dir.path(), "export " + Quote(testing::CopyOfSample(dir, c.sample)) + " " + c.options + " " +
                                           c.sheetOptions + " --sheet " + Quote(dir.File("s.png")));
    ASSERT_EQ(sheet.code, 0) << sheet.err;
    // Standard output holds the path of the written sheet and nothing else, so a script can take
    // it as it is.
    EXPECT_EQ(sheet.out, dir.File("s.png") + "\n");
    const auto png = testing::RunVaskIn(dir.path(), "export " + Quote(testing::CopyOfSample(dir, c.sample)) + " " +
                                                        c.options + " --format png -o " + Quote(dir.File("png")));
    ASSERT_EQ(png.code, 0) << png.err;
    const pictures::PngPicture s = testing::ReadPng(dir.File("s.png"));
    EXPECT_EQ(s.hasAlpha, c.alpha);
    const std::vector<std::string> names = [&] {
      std::vector<std::string> n;
      for (const auto& e : testing::Entries(dir.File("png"))) n.push_back(e);
      return n;  // in name order: frame, then layer
    }();
    // Must hold before names is indexed below: a missing picture would shift the rest or read past
    // the end.
    ASSERT_EQ(names.size(), static_cast<std::size_t>(c.frames * c.layers));
    // All pictures of one export share the canvas size, so the first one gives the cell size for
    // the whole grid.
    const pictures::PngPicture first = testing::ReadPng(dir.File("png/" + names[0]));
    const int cells = c.frames * c.layers;
    // Without layers the rows are the cells divided by the columns, rounded up: 8 cells in 3
    // columns give (8 + 2) / 3 = 3 rows, and 6 in 4 give (6 + 3) / 4 = 2. With layers the grid has
    // one line for each layer, so its rows are the layers, or the frames when the layers stand as
    // columns.
    const int rows = c.layers > 1 ? (c.columnOrder ? c.frames : c.layers) : (cells + c.columns - 1) / c.columns;
    ASSERT_EQ(s.width, first.width * c.columns);
    ASSERT_EQ(s.height, first.height * rows);
    for (int f = 0; f < c.frames; ++f)
      for (int l = 0; l < c.layers; ++l) {
        const int i = l * c.frames + f;  // a layer's cells one after the other
        // Row order fills a row before going down, column order fills a column before going right.
        // For two frames of 8 layers in columns there are 2 rows, so the second frame of layer 3
        // has i = 3 * 2 + 1 = 7 and lands in column 3, row 1.
        const int col = c.columnOrder ? i / rows : i % c.columns, row = c.columnOrder ? i % rows : i / c.columns;
        // The file names run the other way round from the cells: all layers of a frame come
        // together, hence f * layers + l here against l * frames + f for the cell.
        const pictures::PngPicture want =
            testing::ReadPng(dir.File("png/" + names[static_cast<std::size_t>(f) * c.layers + l]));
        // Whole RGBA blocks are compared, so a wrong place, a wrong colour and a wrong alpha all
        // fail here.
        EXPECT_EQ(testing::Cut(s, col * first.width, row * first.height, first.width, first.height), want.rgba)
            << "frame " << f + 1 << " layer " << l;
      }
    // The cells no picture fills are transparent black.
    for (int i = cells; i < c.columns * rows; ++i) {
      // The same placing rule carried on past the last picture. Hero's 8 cells in a 3 by 3 grid
      // leave i = 8 at column 2, row 2; slime's 6 in 4 columns of 2 leave 6 and 7, both in column
      // 3. Layered grids are full and skip this loop.
      const int col = c.columnOrder ? i / rows : i % c.columns, row = c.columnOrder ? i % rows : i / c.columns;
      const Bytes empty(static_cast<std::size_t>(first.width) * static_cast<std::size_t>(first.height) * 4, 0);
      Bytes cut = testing::Cut(s, col * first.width, row * first.height, first.width, first.height);
      // A sheet without an alpha channel cannot store transparency, so its alpha bytes are set to
      // 0 first and the check comes down to the colour being black.
      if (!c.alpha)
        for (std::size_t k = 3; k < cut.size(); k += 4) cut[k] = 0;
      EXPECT_EQ(cut, empty) << "empty cell " << i;
    }
  }
}

// Both forms, read by python's json module: the fields engines read, the
// rectangles of the grid, the names of the PNG export, durations from --fps.
TEST(VaskSheet, TheJsonHasTheFieldsSheetReadersLookFor) {
  TempDir dir;
  // Both forms are held to one expected text, so they may differ in how the frames are kept but
  // not in what is said about them.
  for (const std::string form : {"json-hash", "json-array"}) {
    const auto r =
        testing::RunVaskIn(dir.path(), "export " + Quote(testing::CopyOfSample(dir, "slime.spr")) +
                                           " --frames 2-5 --sheet " + Quote(dir.File("s.png")) + " --data " +
                                           Quote(dir.File("s.json")) + " --data-format " + form + " --fps 30 --alpha");
    ASSERT_EQ(r.code, 0) << r.err;
    // The sheet's path comes first, then the data file's.
    EXPECT_EQ(r.out, dir.File("s.png") + "\n" + dir.File("s.json") + "\n");
    // The hash form has the file name as the key and the array form has it as a field. The key is
    // copied into a filename field, so the script below can read both alike; Python keeps the key
    // order, so the order of the cells is checked as well.
    const std::string frames =
        form == "json-hash" ? "[dict(v, filename=k) for k, v in d['frames'].items()]" : "d['frames']";
    const std::string out = PythonJson(dir.File("s.json"), "fs = " + frames + R"(
for f in fs:
    print(f['filename'], f['frame'], f['rotated'], f['trimmed'], f['spriteSourceSize'], f['sourceSize'], f['duration'])
m = d['meta']
print(m['app'], m['image'], m['format'], m['size'], m['scale'], m['frameTags'], m['layers'], m['slices'])
print(sorted(d.keys()), sorted(m.keys()), sorted(fs[0].keys()), m['version'] != '')
)");
    // The tail shared by the four lines, starting right after the y value. Cells are untrimmed, so
    // the source rectangle is the full 48 x 40 canvas at 0,0.
    const std::string cell = ", 'w': 48, 'h': 40} False False {'x': 0, 'y': 0, 'w': 48, 'h': 40} {'w': 48, 'h': 40} ";
    // Four frames make a grid of 2 x 2, so the sheet is 96 x 80. At 30 frames a second the frames
    // end at 33.3, 66.7, 100 and 133.3 ms; rounded to 33, 67, 100 and 133, their differences are
    // 33, 34, 33 and 33, so the rounding does not add up over a long animation.
    EXPECT_EQ(out, "slime_02.png {'x': 0, 'y': 0" + cell + "33\n" +       //
                       "slime_03.png {'x': 48, 'y': 0" + cell + "34\n" +  //
                       "slime_04.png {'x': 0, 'y': 40" + cell + "33\n" +  //
                       "slime_05.png {'x': 48, 'y': 40" + cell + "33\n" +
                       "vask s.png RGBA8888 {'w': 96, 'h': 80} 1 [] "
                       "[{'name': 'slime', 'opacity': 255, 'blendMode': 'normal'}] []\n"
                       "['frames', 'meta'] ['app', 'format', 'frameTags', 'image', 'layers', 'scale', 'size', "
                       "'slices', 'version'] " +
                       "['duration', 'filename', 'frame', 'rotated', 'sourceSize', 'spriteSourceSize', 'trimmed'] "
                       "True\n")
        << form;
  }
  // An eft's layers: each cell named as the PNG export names it, the
  // layers named for their weights.
  const auto r = testing::RunVaskIn(dir.path(), "export " + Quote(testing::CopyOfSample(dir, "spark.eft")) +
                                                    " --layers --frames 2 --sheet " + Quote(dir.File("e.png")) +
                                                    " --data " + Quote(dir.File("e.json")));
  ASSERT_EQ(r.code, 0) << r.err;
  // One frame with its layers gives one cell for each layer, and layers count from 0, so item 3 is
  // layer3. Listing d['frames'] yields names because the hash form is what --data writes when no
  // --data-format is given.
  EXPECT_EQ(PythonJson(dir.File("e.json"), "print(list(d['frames'])[3], [l['name'] for l in d['meta']['layers']][7])"),
            "spark_02_layer3.png layer 7 (red/blue 198, green 199)\n");
}

// The container's bytes are written under name, exported with the first options and imported with
// the second. Without a JSON file the import has to be given the same grid options, as nothing
// else tells it where the cells are.
struct RoundTrip {
  std::string name;
  Bytes container;
  std::string exportOptions, importOptions;
};

TEST(VaskSheet, ASheetExportedAndImportedGivesTheContainerBackByteForByte) {
  const Bytes big = testing::BigContainer();
  // The two bounds keep the big sample close under 2 MiB (2 * 1024 * 1024 = 2097152), so the round
  // trip is tried on a large container and not just on small samples.
  ASSERT_GT(big.size(), 1990000u);
  ASSERT_LE(big.size(), 2097152u);
  // The case of frames 3-7 needs its JSON: five cells alone do not say which of the eight frames
  // they belong to, while the cell names do.
  const RoundTrip cases[] = {
      {"hero.gra", testing::SampleBytes("hero.gra"), "--data d.json", "--data d.json"},
      {"hero.gra", testing::SampleBytes("hero.gra"), "", ""},
      {"slime.spr", testing::SampleBytes("slime.spr"), "--data d.json --data-format json-array", "--data d.json"},
      {"slime.spr", testing::SampleBytes("slime.spr"), "--columns 4 --sheet-type columns",
       "--columns 4 --sheet-type columns"},
      {"hero.gra", testing::SampleBytes("hero.gra"), "--frames 3-7 --data d.json", "--data d.json"},
      {"big.spr", big, "--data d.json", "--data d.json"},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name + " " + c.exportOptions);
    TempDir dir;
    const std::string container = dir.File(c.name);
    testing::WriteBytes(container, c.container);
    // With --alpha a pixel that no run draws can be told from one drawn in black, which the exact
    // return of the bytes depends on.
    const auto e = RunIn(dir, "export " + c.name + " --alpha --sheet s.png " + c.exportOptions);
    ASSERT_EQ(e.code, 0) << e.err;
    // The result goes to a file of its own, so the comparison below reads what the import wrote
    // and not the untouched input.
    const auto i = RunIn(dir, "import " + c.name + " --sheet s.png " + c.importOptions + " -o back");
    ASSERT_EQ(i.code, 0) << i.err;
    EXPECT_EQ(ReadBytes(dir.File("back")), c.container);
    // The report for the top left cell must count 0 changes. That cell is the first one exported,
    // frame 3 in the case that starts there.
    EXPECT_NE(i.out.find("from " + dir.File("s.png") + " (cell at 0,0): 0 of "), std::string::npos) << i.out;
  }
}

// The batch switches reach the cells too: a dry run reads and checks every
// cell and reports it, and leaves the container and its .bak unwritten.
TEST(VaskSheet, ADryRunOfASheetReportsEachCellAndWritesNothing) {
  TempDir dir;
  const Bytes original = testing::SampleBytes("hero.gra");
  testing::WriteBytes(dir.File("hero.gra"), original);
  ASSERT_EQ(RunIn(dir, "export hero.gra --alpha --sheet s.png --data d.json").code, 0);
  const auto r = RunIn(dir, "import hero.gra --sheet s.png --data d.json --dry-run --json");
  ASSERT_EQ(r.code, 0) << r.err;
  // The bytes are compared, since an import that rewrote the file with a wrong picture could still
  // exit with 0.
  EXPECT_EQ(ReadBytes(dir.File("hero.gra")), original);
  EXPECT_FALSE(std::filesystem::exists(dir.File("hero.gra.bak")));
  EXPECT_NE(r.out.find("\"dryRun\":true"), std::string::npos) << r.out;
  std::size_t frames = 0;
  // The key is searched with its closing quote and colon, so a "frames" key would not be counted.
  // Starting again at at + 1 moves past the match just found.
  for (std::size_t at = r.out.find("\"frame\":"); at != std::string::npos; at = r.out.find("\"frame\":", at + 1))
    ++frames;
  EXPECT_EQ(frames, 8u) << r.out;
}

TEST(VaskSheet, SheetsAndJsonThatDoNotFitAreRefusedWithTheReason) {
  TempDir dir;
  const std::string gra = dir.File("hero.gra");
  const Bytes original = testing::SampleBytes("hero.gra");
  testing::WriteBytes(gra, original);
  ASSERT_EQ(RunIn(dir, "export hero.gra --alpha --sheet s.png --data s.json").code, 0);
  // Eight columns put the 8 frames in one row of 512 x 80, a good sheet that fails just because
  // the import expects the default 3 columns.
  ASSERT_EQ(RunIn(dir, "export hero.gra --alpha --sheet wide.png --columns 8").code, 0);
  const std::string json = [&] {
    const Bytes b = ReadBytes(dir.File("s.json"));
    return std::string(b.begin(), b.end());
  }();
  // Replaces the first match and no other, so the patterns carry enough of their surroundings to
  // hit the right place. A pattern that is not found fails the test by name, and the npos check
  // keeps replace from throwing.
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string j = json;
    const auto at = j.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) j.replace(at, from.size(), to);
    return j;
  };
  Bytes crc = ReadBytes(dir.File("s.png"));
  // The signature takes 8 bytes, the chunk's length and type 8 more and its data 13, so the CRC
  // lies at bytes 29 to 32. The picture data stays whole, and the checksum alone is wrong.
  crc[30] ^= 0x55;  // inside IHDR's CRC
  testing::WriteBytes(dir.File("crc.png"), crc);
  // An empty json means the case brings no j.json of its own; err is the expected message with
  // bare file names, which the loop turns into full paths.
  struct Case {
    std::string what, args, json, err;
  };
  // The edits miss by as little as they can: a cell at x = 129 ends at 129 + 64 = 193, one pixel
  // past the sheet's 192. In the broken JSON the closing brace is the 13th character, where the
  // array's first value should start.
  const Case cases[] = {
      {"grid", "--sheet wide.png", "",
       "vask: wide.png: the sheet is 512 x 80 pixels, and the grid of the container's 8 frames of 64 x 80 in 3 "
       "columns is 192 x 240 (give --columns, or the sheet's --data)"},
      {"outside", "--sheet s.png --data j.json",
       edited("\"hero_08.png\": {\n    \"frame\": { \"x\": 64, \"y\": 160",
              "\"hero_08.png\": {\n    \"frame\": { \"x\": 129, \"y\": 160"),
       "vask: j.json: the cell hero_08.png at 129,160 lies outside the sheet of 192 x 240 pixels"},
      {"size", "--sheet s.png --data j.json",
       edited("\"w\": 64, \"h\": 80 },\n    \"rotated\"", "\"w\": 63, \"h\": 80 },\n    \"rotated\""),
       "vask: j.json: the cell hero_01.png is 63 x 80 pixels, and the canvas 64 x 80"},
      {"no number", "--sheet s.png --data j.json", edited("\"hero_02.png\"", "\"hero 1.png\""),
       "vask: j.json: the cell hero 1.png names no frame: a cell NAME_NN.png is for frame NN, as vask export --data "
       "names them"},
      {"past the last", "--sheet s.png --data j.json", edited("\"hero_02.png\"", "\"hero_09.png\""),
       "vask: j.json: the cell hero_09.png is for frame 9, and the container has 8 frames"},
      {"twice", "--sheet s.png --data j.json", edited("\"hero_02.png\"", "\"hero_01.png\""),
       "vask: j.json: two cells are for frame 1"},
      {"meta size", "--sheet s.png --data j.json", edited("\"size\": { \"w\": 192", "\"size\": { \"w\": 193"),
       "vask: j.json: the JSON's sheet is 193 x 240 pixels, and s.png 192 x 240"},
      {"not json", "--sheet s.png --data j.json", "{\"frames\": [}",
       "vask: j.json: the JSON is not valid at line 1, column 13: a value should be here"},
      {"damaged", "--sheet crc.png", "",
       "vask: crc.png: the PNG is damaged: a chunk's checksum (CRC) does not match its data"},
  };
  for (const Case& c : cases) {
    if (!c.json.empty()) testing::WriteBytes(dir.File("j.json"), Bytes(c.json.begin(), c.json.end()));
    const auto r = RunIn(dir, "import hero.gra " + c.args);
    // Exit code 1 is for input that was read and refused; wrong options give 2, as the usage test
    // below expects.
    EXPECT_EQ(r.code, 1) << c.what;
    std::string err = c.err + "\n";
    // RunIn gave vask full paths, so its messages have them too. The space in front of the name
    // limits matches to bare names: in a path already put in, a slash stands there, so s.png is
    // not replaced twice.
    for (const char* name : {"wide.png", "j.json", "s.png", "crc.png"})
      for (auto at = err.find(std::string(" ") + name); at != std::string::npos;
           at = err.find(std::string(" ") + name, at + 2))
        err.replace(at + 1, std::string(name).size(), dir.File(name));
    EXPECT_EQ(r.err, err) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    // Checked after every case, so the first one to touch the container or leave a backup is
    // named.
    EXPECT_EQ(ReadBytes(gra), original) << c.what;
    EXPECT_FALSE(FileExists(gra + ".bak")) << c.what;
  }
}

TEST(VaskSheet, OptionsThatDoNotGoTogetherAreUsageErrors) {
  TempDir dir;
  testing::WriteBytes(dir.File("hero.gra"), testing::SampleBytes("hero.gra"));
  testing::WriteBytes(dir.File("spark.eft"), testing::SampleBytes("spark.eft"));
  // The command line and the problem that is reported for it. The --columns 9 case is a valid
  // number and fails just because the sheet has 8 pictures, so that check has to know the
  // container.
  const std::pair<std::string, std::string> cases[] = {
      {"export hero.gra --data d.json", "--data needs --sheet"},
      {"export hero.gra --columns 3", "--columns needs --sheet"},
      {"export hero.gra --sheet s.png --format png", "--format does not go with --sheet"},
      {"export hero.gra --sheet s.png -o out", "-o does not go with --sheet"},
      {"export hero.gra --sheet s.png --animate a.gif", "--animate does not go with --sheet"},
      {"export hero.gra --sheet s.png --data-format json-hash", "--data-format needs --data"},
      {"export hero.gra --sheet s.png --data d.json --data-format xml", "--data-format takes json-hash or json-array"},
      {"export hero.gra --sheet s.png --sheet-type packed", "--sheet-type takes rows or columns"},
      {"export hero.gra --sheet s.png --columns 0", "--columns takes a number from 1 to 124"},
      {"export hero.gra --sheet s.png --columns 9", "--columns takes 1 to 8, the pictures of the sheet"},
      {"export spark.eft --sheet s.png --layers --columns 2",
       "--columns does not go with --layers: each layer is a row (or a column)"},
      {"export hero.gra --sheet s.png --data s.png", "--sheet and --data name the same file"},
      // "-" is standard input or output elsewhere: never a file called so unasked.
      {"export hero.gra --sheet -", "--sheet writes a file, not standard output (./- names one called -)"},
      {"export hero.gra --sheet s.png --data -", "--data writes a file, not standard output (./- names one called -)"},
      {"import hero.gra --sheet - --data d.json", "--sheet reads a file, not standard input (./- names one called -)"},
      {"export hero.gra --sheet s.png --data d.json --fps 0", "--fps takes a number from 1 to 50"},
      {"export hero.gra --fps 12", "--fps needs --animate, --data or --format aseprite"},
      {"export hero.gra spark.eft --sheet s.png", "--sheet writes one file: give one container"},
      {"export hero.gra --sheet s.png --dry-run", "--dry-run does not go with --sheet"},
      {"import hero.gra", "no --frame N IMAGE, --from DIR, --sheet or --from DOC.aseprite given"},
      {"import hero.gra --sheet s.png --frame 1 a.png",
       "--frame, --sheet and --from do not go together: the pictures come from one of them"},
      {"import hero.gra --data d.json", "--data needs --sheet"},
      {"import hero.gra --sheet s.png --data d.json --columns 2",
       "--columns does not go with --data: the JSON places the cells"},
      {"import hero.gra --sheet s.png --sheet-type diagonal", "--sheet-type takes rows or columns"},
      {"import hero.gra --sheet", "option --sheet needs a value"},
  };
  for (const auto& [args, problem] : cases) {
    const auto r = RunIn(dir, args);
    EXPECT_EQ(r.code, 2) << args;
    // The first line alone is compared, so text that follows the problem can change without
    // breaking these cases.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "vask: " + problem) << args;
  }
  // Looked at once after all cases: a sheet, JSON or folder left by any of them would be an extra
  // entry here.
  EXPECT_EQ(testing::Entries(dir.path()), (std::set<std::string>{".vask-stderr", "hero.gra", "spark.eft"}));
}

}  // namespace
}  // namespace vask
