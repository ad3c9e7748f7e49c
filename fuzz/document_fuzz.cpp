// Layered documents as outside input: any bytes are read and every frame
// drawn without reading past them or inflating past the limits; a frame
// that is drawn goes out again as a one-layer document and comes back the
// same, so the writer and the reader agree on every picture the reader can
// make.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "pictures/ase_document.h"

namespace {

using namespace vask::pictures;

// Small enough that a run stays quick; a real document's canvas is within
// what these allow.
constexpr std::size_t kCelBytes = 1u << 20;
constexpr std::uint64_t kTotalBytes = 8u << 20;
constexpr int kMaxRoundTripPixels = 1 << 16;

void RoundTrip(const std::vector<std::uint8_t>& rgba, int width, int height) {
  AseDocumentShape shape;
  shape.width = width;
  shape.height = height;
  shape.layers = {{"frame", 255, ""}};
  shape.durations = {100};
  std::vector<std::vector<std::uint8_t>> cels(1);
  FUZZ_CHECK(EncodeAseCel(rgba, width, height, 0, cels[0]));
  AseWriter writer(shape);
  writer.AddFrame(cels);
  const std::vector<std::uint8_t> file = writer.Finish();
  AseDocument doc;
  FUZZ_CHECK(ReadAseDocument(file, doc).Ok());
  AseBudget budget;
  std::vector<std::uint8_t> back;
  FUZZ_CHECK(DrawAseFrame(doc, 0, budget, back).Ok());
  FUZZ_CHECK(back.size() == rgba.size());
  // Where nothing shows, the colour is no part of the picture.
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    FUZZ_CHECK(back[i + 3] == rgba[i + 3]);
    if (rgba[i + 3] != 0) FUZZ_CHECK(back[i] == rgba[i] && back[i + 1] == rgba[i + 1] && back[i + 2] == rgba[i + 2]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  AseDocument doc;
  if (!ReadAseDocument(file, doc).Ok()) return 0;
  FUZZ_CHECK(doc.depth == 32 || doc.depth == 8);
  FUZZ_CHECK(doc.cels.size() == doc.durations.size());
  for (const auto& frame : doc.cels)
    for (const AseCel& c : frame)
      if (!c.pixels.empty()) FUZZ_CHECK(c.pixels.data() >= data && c.pixels.data() + c.pixels.size() <= data + size);
  AseBudget budget;
  budget.limits.celBytes = kCelBytes;
  budget.limits.totalBytes = kTotalBytes;
  const std::size_t pixels = static_cast<std::size_t>(doc.width) * static_cast<std::size_t>(doc.height);
  // A canvas this reader would spend its time clearing says nothing new.
  if (pixels > kCelBytes) return 0;
  std::vector<std::uint8_t> rgba;
  for (int f = 0; f < doc.Frames(); ++f) {
    const AseReport r = DrawAseFrame(doc, f, budget, rgba);
    FUZZ_CHECK(budget.used <= kTotalBytes);
    if (!r.Ok()) return 0;
    FUZZ_CHECK(rgba.size() == pixels * 4);
    if (pixels > 0 && pixels <= static_cast<std::size_t>(kMaxRoundTripPixels)) RoundTrip(rgba, doc.width, doc.height);
  }
  return 0;
}
