// The sheet's grid and its JSON: where each cell lies in both orders, the
// cells cut back out as they went in, and the JSON read back from what was
// written, in both forms, with hostile texts refused in words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pictures/sheet.h"
#include "pictures/sheet_json.h"

namespace vask {
namespace {

using pictures::SheetOrder;

// Cells are 8 wide and 6 high, so swapped axes show. A column count of 0 leaves the choice to the
// planner, which goes for a near-square grid: 5 cells become 3 columns by 2 rows, 4 cells become 2
// by 2.
TEST(SheetGrid, PlacesCellsRowByRowOrColumnByColumn) {
  struct Case {
    // The column count as it is passed in, 0 for the planner's own choice; wantColumns below is
    // what the grid must settle on.
    int cells, columns;
    SheetOrder order;
    int wantColumns, wantRows;
    std::vector<std::pair<int, int>> cellsAt;  // column, row of each cell in turn
  };
  const Case cases[] = {
      {1, 0, SheetOrder::rows, 1, 1, {{0, 0}}},
      {5, 0, SheetOrder::rows, 3, 2, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}},
      {5, 0, SheetOrder::columns, 3, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}}},
      {4, 0, SheetOrder::rows, 2, 2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {5, 5, SheetOrder::rows, 5, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
      {5, 1, SheetOrder::rows, 1, 5, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}},
      // Two rows are enough for five cells in four columns; filled down
      // the columns, the fourth stays empty.
      {5, 4, SheetOrder::columns, 4, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}}},
  };
  for (const Case& c : cases) {
    const auto g = pictures::PlanSheetGrid(8, 6, c.cells, c.columns, c.order);
    // The result is dereferenced right below, so an empty one has to end the test here.
    ASSERT_TRUE(g) << c.cells;
    EXPECT_EQ(g->columns, c.wantColumns) << c.cells << " " << c.columns;
    EXPECT_EQ(g->rows, c.wantRows) << c.cells << " " << c.columns;
    // The size covers whole columns and rows, empty places included: five cells filled down four
    // columns still give a width of 32, although the fourth column holds nothing.
    EXPECT_EQ(g->Width(), 8u * static_cast<unsigned>(c.wantColumns));
    EXPECT_EQ(g->Height(), 6u * static_cast<unsigned>(c.wantRows));
    for (int i = 0; i < c.cells; ++i) {
      const pictures::SheetCell at = g->At(i);
      // At answers in pixels while cellsAt counts columns and rows. Cell 3 of five, laid out by
      // rows, lies in column 0 of row 1, so it must be at x 0, y 6.
      EXPECT_EQ(at.x, 8u * static_cast<unsigned>(c.cellsAt[i].first)) << c.cells << " cell " << i;
      EXPECT_EQ(at.y, 6u * static_cast<unsigned>(c.cellsAt[i].second)) << c.cells << " cell " << i;
    }
  }
  // The smallest count whose square holds all the cells: 11 × 11 is exactly 121, so one cell more
  // needs a twelfth column.
  EXPECT_EQ(pictures::SquareColumns(124), 12);
  EXPECT_EQ(pictures::SquareColumns(121), 11);
  EXPECT_EQ(pictures::SquareColumns(122), 12);
  // Refused in turn: no width, no height, no cells, more columns than cells, and a negative column
  // count. The first entry names std::array so that the braced lists after it take its type.
  for (auto [w, h, cells, columns] : {std::array{0, 6, 3, 0}, {8, 0, 3, 0}, {8, 6, 0, 0}, {8, 6, 3, 4}, {8, 6, 3, -1}})
    EXPECT_FALSE(pictures::PlanSheetGrid(w, h, cells, columns, SheetOrder::rows)) << cells << " " << columns;
}

// An eft's layers: one row per layer of every frame, or one column per
// layer; cell index layer × frames + frame.
TEST(SheetGrid, LaysEachEftLayerAlongItsOwnRowOrColumn) {
  // Frame size, frame count and layer count all differ, so any two arguments mixed up change a
  // result.
  const auto rows = pictures::PlanLayerSheetGrid(4, 3, 5, 8, SheetOrder::rows);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->columns, 5);
  EXPECT_EQ(rows->rows, 8);
  // Index 17 is frame 2 of layer 3. With a row per layer the frame picks the column and the layer
  // the row, giving x 8, y 9.
  EXPECT_EQ(rows->At(3 * 5 + 2).x, 2u * 4);
  EXPECT_EQ(rows->At(3 * 5 + 2).y, 3u * 3);
  const auto columns = pictures::PlanLayerSheetGrid(4, 3, 5, 8, SheetOrder::columns);
  ASSERT_TRUE(columns);
  EXPECT_EQ(columns->columns, 8);
  EXPECT_EQ(columns->rows, 5);
  // With a column per layer the two change places: the same index 17 now lies at x 12, y 6.
  EXPECT_EQ(columns->At(3 * 5 + 2).x, 3u * 4);
  EXPECT_EQ(columns->At(3 * 5 + 2).y, 2u * 3);
}

// Cells put into their grid rows come back out of the whole sheet as they
// went in, also in the short last row.
TEST(SheetGrid, CellsCutFromTheSheetAreThePicturesPutIn) {
  // Seven cells in three columns need three rows, so two of the nine places stay empty in either
  // order.
  const int w = 3, h = 2, cells = 7;
  for (SheetOrder order : {SheetOrder::rows, SheetOrder::columns}) {
    const auto g = pictures::PlanSheetGrid(w, h, cells, 3, order);
    ASSERT_TRUE(g);
    const std::size_t rowBytes = static_cast<std::size_t>(g->Width()) * 4;
    // No picture byte below is ever 0xEE, so any byte that PutCell leaves out is sure to differ
    // when the cell is cut back.
    std::vector<std::uint8_t> sheet(rowBytes * static_cast<std::size_t>(g->Height()), 0xEE);
    std::vector<std::vector<std::uint8_t>> pictures(cells);
    for (int i = 0; i < cells; ++i) {
      // Each cell has 24 bytes starting at 40 times its index, so cell 1 holds 40 to 63. Cell 6
      // wraps past 255 to 0 to 7, but not at the offsets where cell 0 has those values.
      for (int p = 0; p < w * h * 4; ++p) pictures[i].push_back(static_cast<std::uint8_t>(i * 40 + p));
      // PutCell gets just the band of its own grid row, while CutCell below takes the whole sheet.
      // Cell 6 by rows lies at y 4; with 36 bytes a row its band starts at byte 144 and is 72
      // bytes long.
      const std::size_t band = g->At(i).y * rowBytes;
      pictures::PutCell(*g, i, pictures[i], 4, std::span(sheet).subspan(band, rowBytes * h));
    }
    // Cutting waits until all the cells are in, so one that was overwritten by a later neighbour
    // shows as well.
    for (int i = 0; i < cells; ++i) {
      std::vector<std::uint8_t> back;
      pictures::CutCell(sheet, static_cast<std::uint32_t>(g->Width()), g->At(i).x, g->At(i).y, w, h, back);
      EXPECT_EQ(back, pictures[i]) << "cell " << i;
    }
  }
}

TEST(SheetJson, ReadsBackBothFormsAsWritten) {
  std::vector<pictures::SheetJsonFrame> frames = {
      {"hero_01.png", {0, 0, 48, 40}, 100},
      {"hero_02.png", {48, 0, 48, 40}, 100},
      {"h\xC3\xA9ro \"q\"\\\n_03.png", {0, 40, 48, 40}, 33},  // é, a quote, a backslash, a newline
  };
  pictures::SheetJsonMeta meta{"vask", "1.2.3", "hero.png", 96, 80, {"frames"}};
  for (auto form : {pictures::SheetDataForm::hash, pictures::SheetDataForm::array}) {
    // The reader is not told which form it gets; it has to find out from the text.
    const std::string text = pictures::WriteSheetJson(form, frames, meta);
    pictures::SheetJsonData data;
    std::string error;
    ASSERT_TRUE(pictures::ReadSheetJson(text, data, error)) << error << "\n" << text;
    ASSERT_EQ(data.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(data.frames[i].filename, frames[i].filename);
      EXPECT_EQ(data.frames[i].frame.x, frames[i].frame.x);
      EXPECT_EQ(data.frames[i].frame.y, frames[i].frame.y);
      EXPECT_EQ(data.frames[i].frame.w, frames[i].frame.w);
      EXPECT_EQ(data.frames[i].frame.h, frames[i].frame.h);
    }
    EXPECT_EQ(data.width, 96u);
    EXPECT_EQ(data.height, 80u);
    // The fields readers of either form look for, and nothing that would
    // tell them this is not the form they know.
    for (const char* field :
         {"\"rotated\": false", "\"trimmed\": false",
          "\"spriteSourceSize\": { \"x\": 0, \"y\": 0, \"w\": 48, \"h\": 40 }",
          "\"sourceSize\": { \"w\": 48, \"h\": 40 }", "\"duration\": 33", "\"format\": \"RGBA8888\"",
          "\"scale\": \"1\"", "\"frameTags\": [", "\"slices\": [", "\"app\": \"vask\"", "\"version\": \"1.2.3\"",
          "\"image\": \"hero.png\"", "\"size\": { \"w\": 96, \"h\": 80 }",
          "{ \"name\": \"frames\", \"opacity\": 255, \"blendMode\": \"normal\" }"})
      EXPECT_NE(text.find(field), std::string::npos) << field;
    // In the hash form the name is the key of the frame's object, so a "filename" field belongs to
    // the array form alone. The names compared above came from those keys.
    EXPECT_EQ(text.find("\"filename\"") != std::string::npos, form == pictures::SheetDataForm::array);
  }
  // A name that is no UTF-8 (a file name's bytes) still makes JSON.
  const std::string odd =
      pictures::WriteSheetJson(pictures::SheetDataForm::array, {{"a\xFF\xC3.png", {0, 0, 1, 1}, 100}}, meta);
  pictures::SheetJsonData data;
  std::string error;
  ASSERT_TRUE(pictures::ReadSheetJson(odd, data, error)) << error;
  // Two bad bytes give two replacement characters: 0xFF can start nothing, and 0xC3 is followed by
  // a dot instead of a continuation byte.
  EXPECT_EQ(data.frames[0].filename, "a\xEF\xBF\xBD\xEF\xBF\xBD.png");
}

TEST(SheetJson, RefusesTextsThatAreNoSheetInWords) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string deep = std::string(70, '[') + std::string(70, ']');
  // Lines and columns count from 1. In {"x": 01} the number ends after the 0, so the complaint is
  // about the 1, which stands where a comma or brace belongs. 2147483648 is one more than a signed
  // 32-bit number holds.
  const Case cases[] = {
      {"", "the JSON is not valid at line 1, column 1: the text ends where a value should be"},
      {"{\"frames\": {}} x", "the JSON is not valid at line 1, column 16: text after the JSON value"},
      {"{\n  \"frames\": [1,]\n}", "the JSON is not valid at line 2, column 16: a value should be here"},
      {"{\"frames\": {\"a\": {\"frame\": {\"x\": 01}}}}",
       "the JSON is not valid at line 1, column 35: a ',' or '}' should be here"},
      {"{\"a\": \"\x01\"}", "the JSON is not valid at line 1, column 8: a control character inside a string"},
      {"{\"a\": \"\\ud800\"}", "the JSON is not valid at line 1, column 14: a high surrogate without its low one"},
      {"{\"a\": \"\xC3\"}", "the JSON is not valid at line 1, column 8: a string that is not UTF-8"},
      {"{\"a\": tru}", "the JSON is not valid at line 1, column 7: an unknown word"},
      {deep, "the JSON is not valid at line 1, column 66: nested too deeply"},
      {"[]", "the JSON has no \"frames\" (an object or a list)"},
      {"{\"frames\": 3}", "the JSON has no \"frames\" (an object or a list)"},
      {"{\"frames\": {\"a\\u001b\": 3}}", "frame \"a?\" is not an object"},
      {"{\"frames\": [{\"filename\": 3, \"frame\": {}}]}", "frame 1 of the list: \"filename\" is not a string"},
      {"{\"frames\": [{\"filename\": \"a\"}]}", "frame 1 of the list has no \"frame\" rectangle"},
      {"{\"frames\": [{\"frame\": {\"x\": -1, \"y\": 0, \"w\": 1, \"h\": 1}}]}",
       "frame 1 of the list: \"frame\" needs x, y, w and h as whole numbers from 0"},
      {"{\"frames\": [{\"frame\": {\"x\": 1.5, \"y\": 0, \"w\": 1, \"h\": 1}}]}",
       "frame 1 of the list: \"frame\" needs x, y, w and h as whole numbers from 0"},
      {"{\"frames\": [{\"frame\": {\"x\": 2147483648, \"y\": 0, \"w\": 1, \"h\": 1}}]}",
       "frame 1 of the list: \"frame\" needs x, y, w and h as whole numbers from 0"},
      {"{\"frames\": [], \"meta\": {\"size\": {\"w\": 3}}}",
       "the JSON's meta.size needs w and h as whole numbers from 0"},
  };
  for (const Case& c : cases) {
    pictures::SheetJsonData data;
    std::string error;
    EXPECT_FALSE(pictures::ReadSheetJson(c.text, data, error)) << c.text;
    // The whole message is compared, so a change of wording or of a counted column in the reader
    // must be made here too.
    EXPECT_EQ(error, c.error) << c.text;
  }
  // Escapes and surrogate pairs come out as UTF-8.
  pictures::SheetJsonData data;
  std::string error;
  ASSERT_TRUE(
      pictures::ReadSheetJson("{\"frames\": {\"\\u00e9\\ud83d\\ude00\\/\\t\": {\"frame\": "
                              "{\"x\": 0, \"y\": 0, \"w\": 1, \"h\": 1}}}}",
                              data, error))
      << error;
  // The pair d83d, de00 joins to U+1F600, which takes four bytes in UTF-8; written as two separate
  // surrogates it would take six.
  EXPECT_EQ(data.frames[0].filename, "\xC3\xA9\xF0\x9F\x98\x80/\t");
}

}  // namespace
}  // namespace vask
