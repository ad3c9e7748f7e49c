// A sprite sheet's JSON as outside input: any text is parsed or refused in
// words, never read past; what is read is written again in both forms and
// reads back to the same cells.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "pictures/sheet_json.h"

using namespace vask::pictures;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SheetJsonData read;
  std::string error;
  if (!ReadSheetJson(text, read, error)) {
    FUZZ_CHECK(!error.empty());
    for (char c : error) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return 0;
  }
  SheetJsonMeta meta{"vask", "0", "sheet.png", read.width.value_or(0), read.height.value_or(0), {"frames"}};
  for (SheetDataForm form : {SheetDataForm::hash, SheetDataForm::array}) {
    SheetJsonData again;
    FUZZ_CHECK(ReadSheetJson(WriteSheetJson(form, read.frames, meta), again, error));
    FUZZ_CHECK(again.frames.size() == read.frames.size());
    for (std::size_t i = 0; i < read.frames.size(); ++i) {
      FUZZ_CHECK(again.frames[i].filename == read.frames[i].filename);
      FUZZ_CHECK(again.frames[i].frame.x == read.frames[i].frame.x &&
                 again.frames[i].frame.y == read.frames[i].frame.y);
      FUZZ_CHECK(again.frames[i].frame.w == read.frames[i].frame.w &&
                 again.frames[i].frame.h == read.frames[i].frame.h);
    }
  }
  return 0;
}
