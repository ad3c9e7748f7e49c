/*
 * Walks one container's bytes from the header down to the runs and gathers what is wrong as a list
 * of Problem. CheckContainerBytes picks the walk for the kind; a walk tests the length before it
 * reads a field and returns at the first fault in the header, frame table or layer chain. Only
 * when the bounds of all frames or layers fit the file does it pass each stretch to CheckRuns,
 * which carries on past bad runs, and the last end to Trailing. They all report through one
 * Findings, which caps the list until Take hands it over.
 */
#include "tools/vask/check.h"

#include <string>

#include "core/open.h"
#include "format/bytes.h"
#include "format/records.h"

namespace vask::cli {

namespace {

std::string N(std::uint64_t v) { return std::to_string(v); }

// Stores the first limit_ problems and only counts those after them, remembering whether an error
// was among the ones left out.
class Findings {
 public:
  explicit Findings(std::size_t limit) : limit_(limit) {}
  void Add(ProblemCode code, int frame, int layer, std::int64_t byte, const std::string& text, bool warning = false) {
    ++total_;
    if (list_.size() >= limit_) {
      anyErrorLeftOut_ = anyErrorLeftOut_ || !warning;
      return;
    }
    std::string where;
    // Frame 0 stands for the file as a whole and gets no prefix. Layer -1 is left out of the
    // prefix, while layer 0 is printed.
    if (frame > 0)
      where = "frame " + std::to_string(frame) + (layer >= 0 ? " layer " + std::to_string(layer) : "") + ": ";
    list_.push_back({code, frame, layer, byte, where + (warning ? "warning: " : "") + text, warning});
  }
  // Call it once, at the end, as it moves the list out. With a limit of 1000 and 1003 problems it
  // returns 1001 entries, the last saying "... and 3 more problems". That entry is a warning only
  // if all those left out were, so AnyError still answers rightly for a shortened list.
  std::vector<Problem> Take() {
    if (total_ > list_.size())
      list_.push_back({ProblemCode::moreProblems, 0, -1, -1, "... and " + N(total_ - list_.size()) + " more problems",
                       !anyErrorLeftOut_});
    return std::move(list_);
  }

 private:
  std::size_t limit_;
  std::size_t total_ = 0;
  bool anyErrorLeftOut_ = false;
  std::vector<Problem> list_;
};

// The records of one run list: runs that leave the canvas, and a list that
// does not end on a record boundary.
void CheckRuns(Findings& f, std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end, int width,
               int height, int frame, int layer, const char* what) {
  // Callers have already checked begin and end against the file and the canvas sides as positive,
  // which the unsigned casts below rely on.
  RecordCursor c(bytes, begin, end);
  for (; !c.done(); c.Next()) {
    const Record& r = c.record();
    // An empty record may stand at x equal to the width: on an 800 x 600 canvas x 800 passes,
    // while x 801 or y 600 gives a warning.
    if (r.count == 0) {
      // Every record lies inside the canvas, the empty ones too, though
      // nothing is drawn for them.
      if (r.y >= static_cast<unsigned>(height) || r.x > static_cast<unsigned>(width)) {
        const std::string why = r.y >= static_cast<unsigned>(height) ? "y " + N(r.y) + " >= " + N(height)
                                                                     : "x " + N(r.x) + " > " + N(width);
        f.Add(ProblemCode::emptyRecordOutsideCanvas, frame, layer, static_cast<std::int64_t>(r.at),
              "record of count 0 at byte " + N(r.at) + " lies outside the canvas (" + why + "); it draws nothing",
              true);
      }
      continue;
    }
    // y is tested first, so a run gives one finding at most. A run may touch the right edge: with
    // a width of 800, x 790 and count 10 pass, but count 20 reaches 810 and is reported.
    if (r.y >= static_cast<unsigned>(height)) {
      f.Add(ProblemCode::runOutsideCanvas, frame, layer, static_cast<std::int64_t>(r.at),
            "run at byte " + N(r.at) + " leaves the canvas (y " + N(r.y) + " >= " + N(height) + ")");
    } else if (static_cast<std::uint64_t>(r.x) + r.count > static_cast<std::uint64_t>(width)) {
      f.Add(ProblemCode::runOutsideCanvas, frame, layer, static_cast<std::int64_t>(r.at),
            "run at byte " + N(r.at) + " leaves the canvas (x " + N(r.x) + " + " + N(r.count) + " > " + N(width) + ")");
    }
  }
  const RecordStop stop = c.stop();
  if (stop.overrun)
    f.Add(ProblemCode::recordOverrun, frame, layer, static_cast<std::int64_t>(stop.at),
          std::string("does not end on a record boundary: the record at byte ") + N(stop.at) + " needs " +
              N(stop.need) + " bytes, " + N(stop.left) + " are left in the " + what);
}

// The position is the first surplus byte: a last frame ending at 100 in a file of 120 bytes gives
// 20 bytes from byte 100. This is no warning, so it makes AnyError true.
void Trailing(Findings& f, std::uint64_t lastEnd, std::uint64_t length) {
  if (lastEnd < length)
    f.Add(ProblemCode::trailingBytes, 0, -1, static_cast<std::int64_t>(lastEnd),
          N(length - lastEnd) + " bytes behind the last frame (from byte " + N(lastEnd) + ")");
}

void CheckSpr(Findings& f, std::span<const std::uint8_t> b) {
  const std::uint64_t length = b.size();
  auto shortHeader = [&](std::uint64_t need) {
    f.Add(ProblemCode::shortHeader, 0, -1, static_cast<std::int64_t>(length),
          "the file ends at byte " + N(length) + ", inside the header (" + N(need) + " bytes needed)");
  };
  // The lengths asked for grow with the fields read: the signature in bytes 0-3, the count in byte
  // 5, then two bytes each for the width at 11 and the height at 13. The unchecked dereferences of
  // ReadU16 depend on this order.
  if (length < 4) return shortHeader(4);
  if (b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] != 1) {
    char sig[16];
    std::snprintf(sig, sizeof sig, "%02X %02X %02X %02X", b[0], b[1], b[2], b[3]);
    f.Add(ProblemCode::badSignature, 0, -1, 0, std::string("the signature is ") + sig + ", not 00 00 01 01");
    return;
  }
  if (length < 6) return shortHeader(6);
  const int n = b[5];
  if (n == 0 || n > kViewerFrameLimit) {
    f.Add(ProblemCode::badFrameCount, 0, -1, 5, "frame count " + N(n) + " is outside 1-124");
    return;
  }
  if (length < 15) return shortHeader(15);
  const unsigned w = *ReadU16(b, 11), h = *ReadU16(b, 13);
  if (w == 0 || w > kMaxCanvasWidth || h == 0 || h > kMaxCanvasHeight) {
    f.Add(ProblemCode::badCanvasSize, 0, -1, 11, "the canvas " + N(w) + "x" + N(h) + " is outside 1-800 x 1-600");
    return;
  }
  const std::uint64_t header = kSprHeaderFixed + 4ull * n;
  if (header > length) {
    f.Add(ProblemCode::frameTableBeyondFile, 0, -1, kSprHeaderFixed,
          "the frame table of " + N(n) + " entries ends at byte " + N(header) + ", beyond the end of the file (" +
              N(length) + " bytes)");
    return;
  }
  // Frame i runs from ends[i] to ends[i + 1], hence one entry more than there are frames; the
  // first is the end of the table.
  std::vector<std::uint64_t> ends(static_cast<std::size_t>(n) + 1, header);
  for (int i = 0; i < n; ++i) {
    const std::uint32_t entry = *ReadU32(b, kSprHeaderFixed + 4ull * i);
    // An entry is a frame's end in 16-bit words counted from the end of the table, not its length.
    // With a header of 100 bytes, entries 10 and 15 give ends 120 and 130, so the second frame
    // holds 10 bytes. Equal ends make an empty frame, which passes.
    const std::uint64_t end = header + 2ull * entry;
    if (end < ends[i]) {
      f.Add(ProblemCode::frameEndsBeforeStart, i + 1, -1, static_cast<std::int64_t>(kSprHeaderFixed + 4ull * i),
            "ends at byte " + N(end) + ", before it starts at byte " + N(ends[i]) + " (frame table entry " + N(entry) +
                " words)");
      return;
    }
    if (end > length) {
      f.Add(ProblemCode::frameBeyondFile, i + 1, -1, static_cast<std::int64_t>(kSprHeaderFixed + 4ull * i),
            "ends at byte " + N(end) + ", beyond the end of the file (" + N(length) + " bytes)");
      return;
    }
    ends[i + 1] = end;
  }
  for (int i = 0; i < n; ++i)
    CheckRuns(f, b, static_cast<std::size_t>(ends[i]), static_cast<std::size_t>(ends[i + 1]), static_cast<int>(w),
              static_cast<int>(h), i + 1, -1, "frame");
  Trailing(f, ends[n], length);
}

void CheckEft(Findings& f, std::span<const std::uint8_t> b) {
  const std::uint64_t length = b.size();
  auto shortHeader = [&](std::uint64_t need) {
    f.Add(ProblemCode::shortHeader, 0, -1, static_cast<std::int64_t>(length),
          "the file ends at byte " + N(length) + ", inside the header (" + N(need) + " bytes needed)");
  };
  if (length < 4) return shortHeader(4);
  // This layout has no signature: the count comes first, and it is compared unsigned so that a
  // huge value cannot pass as a negative one.
  const std::uint32_t n = *ReadU32(b, 0);
  if (n == 0 || n > static_cast<std::uint32_t>(kViewerFrameLimit)) {
    f.Add(ProblemCode::badFrameCount, 0, -1, 0, "frame count " + N(n) + " is outside 1-124");
    return;
  }
  if (length < kEftHeaderSize) return shortHeader(kEftHeaderSize);
  const std::uint32_t w = *ReadU32(b, 4), h = *ReadU32(b, 8);
  if (w == 0 || w > kMaxCanvasWidth || h == 0 || h > kMaxCanvasHeight) {
    f.Add(ProblemCode::badCanvasSize, 0, -1, 4, "the canvas " + N(w) + "x" + N(h) + " is outside 1-800 x 1-600");
    return;
  }
  // The layer walk first, as the opening does it: a layer past the end of
  // the file refuses the whole container.
  struct Layer {
    std::uint64_t begin, end;
  };
  std::vector<Layer> layers;
  std::uint64_t p = kEftHeaderSize;
  for (std::uint32_t i = 0; i < n; ++i) {
    for (int layer = 0; layer < kEftLayers; ++layer) {
      const auto words = ReadU32(b, p);
      // ReadU32 gives no value when the four bytes are not all there, so the chain breaks off
      // here.
      if (!words) {
        f.Add(ProblemCode::layerBeyondFile, static_cast<int>(i + 1), layer, static_cast<std::int64_t>(p),
              "the layer's word count at byte " + N(p) + " lies beyond the end of the file (" + N(length) + " bytes)");
        return;
      }
      // Layers follow one another without a table, so each start is known only from the layer
      // before. A count of 5 at byte 100 puts the runs at 104 to 114, and the next count is read
      // at 114.
      const std::uint64_t end = p + 4 + 2ull * *words;
      if (end > length) {
        f.Add(ProblemCode::layerBeyondFile, static_cast<int>(i + 1), layer, static_cast<std::int64_t>(p),
              "the layer at byte " + N(p) + " of " + N(*words) + " words ends at byte " + N(end) +
                  ", beyond the end of the file (" + N(length) + " bytes)");
        return;
      }
      layers.push_back({p + 4, end});
      p = end;
    }
  }
  // The list is flat, frame by frame, and the index gives both numbers back: with eight layers, k
  // 17 is frame 3, layer 1.
  for (std::size_t k = 0; k < layers.size(); ++k)
    CheckRuns(f, b, static_cast<std::size_t>(layers[k].begin), static_cast<std::size_t>(layers[k].end),
              static_cast<int>(w), static_cast<int>(h), static_cast<int>(k / kEftLayers) + 1,
              static_cast<int>(k % kEftLayers), "layer");
  Trailing(f, p, length);
}

}  // namespace

// Returns string literals, so the caller frees nothing; "?" answers a value outside the
// enumeration.
const char* ProblemCodeName(ProblemCode code) {
  switch (code) {
    case ProblemCode::unknownKind: return "unknownKind";
    case ProblemCode::cannotRead: return "cannotRead";
    case ProblemCode::tooLarge: return "tooLarge";
    case ProblemCode::shortHeader: return "shortHeader";
    case ProblemCode::badSignature: return "badSignature";
    case ProblemCode::badFrameCount: return "badFrameCount";
    case ProblemCode::badCanvasSize: return "badCanvasSize";
    case ProblemCode::frameTableBeyondFile: return "frameTableBeyondFile";
    case ProblemCode::frameEndsBeforeStart: return "frameEndsBeforeStart";
    case ProblemCode::frameBeyondFile: return "frameBeyondFile";
    case ProblemCode::layerBeyondFile: return "layerBeyondFile";
    case ProblemCode::recordOverrun: return "recordOverrun";
    case ProblemCode::runOutsideCanvas: return "runOutsideCanvas";
    case ProblemCode::emptyRecordOutsideCanvas: return "emptyRecordOutsideCanvas";
    case ProblemCode::trailingBytes: return "trailingBytes";
    case ProblemCode::moreProblems: return "moreProblems";
  }
  return "?";
}

// False for an empty list too.
bool AnyError(const std::vector<Problem>& problems) {
  for (const Problem& p : problems)
    if (!p.warning) return true;
  return false;
}

std::vector<Problem> CheckContainerBytes(SpriteKind kind, std::span<const std::uint8_t> bytes, std::size_t limit) {
  Findings f(limit);
  // Size is judged before any byte is read, and has no position in the file, hence byte -1.
  if (bytes.size() > kMaxFileSize) {
    f.Add(ProblemCode::tooLarge, 0, -1, -1,
          "the file is " + N(bytes.size()) + " bytes, more than the " + N(kMaxFileSize) + " the programs open");
    return f.Take();
  }
  // Every kind other than eft is checked by the spr layout.
  if (kind == SpriteKind::eft)
    CheckEft(f, bytes);
  else
    CheckSpr(f, bytes);
  return f.Take();
}

}  // namespace vask::cli
