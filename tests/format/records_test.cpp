#include "format/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vask {
namespace {

void Put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutRecord(std::vector<std::uint8_t>& b, unsigned x, unsigned y, const std::vector<std::uint16_t>& pixels,
               int count = -1) {
  Put16(b, x);
  Put16(b, y);
  Put16(b, count < 0 ? static_cast<unsigned>(pixels.size()) : static_cast<unsigned>(count));
  for (std::uint16_t p : pixels) Put16(b, p);
}

struct Seen {
  std::size_t at;
  unsigned x, y, count;
};

// Every whole record in stored order, then where (and why) the list
// stopped: at its end, at a head cut short, at a record whose pixels run
// past the end, at the end of the data even where the range goes on.
TEST(RecordCursor, MeetsEveryWholeRecordAndSaysWhereTheListStopped) {
  std::vector<std::uint8_t> two;
  PutRecord(two, 1, 2, {0x1111, 0x2222});
  PutRecord(two, 900, 70000 & 0xFFFF, {});
  std::vector<std::uint8_t> shortHead = two;
  shortHead.insert(shortHead.end(), {1, 0, 2});
  std::vector<std::uint8_t> longCount = two;
  PutRecord(longCount, 0, 0, {0xAAAA}, 3);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    std::size_t begin, end;
    std::vector<Seen> records;
    RecordStop stop;
  };
  const Case cases[] = {
      {"a list that ends on a record boundary", two, 0, two.size(), {{0, 1, 2, 2}, {10, 900, 70000 & 0xFFFF, 0}}, {}},
      {"a list from the second record", two, 10, two.size(), {{10, 900, 70000 & 0xFFFF, 0}}, {}},
      {"an empty range", two, 4, 4, {}, {}},
      {"three bytes behind the last record",
       shortHead,
       0,
       shortHead.size(),
       {{0, 1, 2, 2}, {10, 900, 70000 & 0xFFFF, 0}},
       {true, 16, 6, 3}},
      {"a count past the end",
       longCount,
       0,
       longCount.size(),
       {{0, 1, 2, 2}, {10, 900, 70000 & 0xFFFF, 0}},
       {true, 16, 12, 8}},
      {"a range past the data", two, 0, two.size() + 100, {{0, 1, 2, 2}, {10, 900, 70000 & 0xFFFF, 0}}, {}},
      {"a range that cuts the first record", two, 0, 9, {}, {true, 0, 10, 9}},
  };
  for (const Case& c : cases) {
    std::vector<Seen> seen;
    RecordCursor cursor(c.data, c.begin, c.end);
    for (; !cursor.done(); cursor.Next()) {
      const Record& r = cursor.record();
      seen.push_back({r.at, r.x, r.y, r.count});
      EXPECT_EQ(r.pixels, c.data.data() + r.at + 6) << c.name;
    }
    ASSERT_EQ(seen.size(), c.records.size()) << c.name;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].at, c.records[i].at) << c.name << " record " << i;
      EXPECT_EQ(seen[i].x, c.records[i].x) << c.name << " record " << i;
      EXPECT_EQ(seen[i].y, c.records[i].y) << c.name << " record " << i;
      EXPECT_EQ(seen[i].count, c.records[i].count) << c.name << " record " << i;
    }
    const RecordStop stop = cursor.stop();
    EXPECT_EQ(stop.overrun, c.stop.overrun) << c.name;
    EXPECT_EQ(stop.at, c.stop.at) << c.name;
    EXPECT_EQ(stop.need, c.stop.need) << c.name;
    EXPECT_EQ(stop.left, c.stop.left) << c.name;
  }
}

// Runs a 4 × 3 canvas shows: empty records and those below or right of it
// are passed over, one that leaves at the right edge is cut there, and
// the record that overruns the list ends it.
TEST(RunCursor, ReportsOnlyWhatTheCanvasShowsClippedToIt) {
  std::vector<std::uint8_t> b;
  PutRecord(b, 0, 0, {});
  PutRecord(b, 1, 0, {1, 2});
  PutRecord(b, 0, 3, {3});
  PutRecord(b, 4, 1, {4});
  PutRecord(b, 2, 2, {5, 6, 7, 8, 9});
  PutRecord(b, 3, 1, {10});
  PutRecord(b, 0, 0, {11}, 2);
  struct Run {
    int x, y, n;
    std::uint16_t first;
  };
  const Run want[] = {{1, 0, 2, 1}, {2, 2, 2, 5}, {3, 1, 1, 10}};
  RunCursor c(b, 0, b.size(), 4, 3);
  for (const Run& w : want) {
    ASSERT_FALSE(c.done());
    EXPECT_EQ(c.x(), w.x);
    EXPECT_EQ(c.y(), w.y);
    EXPECT_EQ(c.n(), w.n);
    EXPECT_EQ(LoadU16Le(c.src()), w.first);
    c.Next();
  }
  EXPECT_TRUE(c.done());
  EXPECT_TRUE(c.stop().overrun);
}

std::vector<std::uint8_t> Layers(const std::vector<std::uint32_t>& words, std::size_t bytes) {
  std::vector<std::uint8_t> f;
  for (std::uint32_t w : words) {
    Put16(f, w & 0xFFFF);
    Put16(f, w >> 16);
    f.resize(f.size() + 2 * std::min<std::size_t>(w, 8));
  }
  f.resize(bytes);
  return f;
}

// The layers as far as the frame reaches: eight at most, one that claims
// more than is there is cut and ends the frame, and fewer than four bytes
// behind a layer are no layer.
TEST(CutEftLayers, CutsTheLayersAsFarAsTheFrameReaches) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> frame;
    std::vector<EftLayer> want;
  };
  const Case cases[] = {
      {"eight empty layers",
       Layers({0, 0, 0, 0, 0, 0, 0, 0}, 32),
       {{0, 0, 4, 4, false},
        {4, 0, 8, 8, false},
        {8, 0, 12, 12, false},
        {12, 0, 16, 16, false},
        {16, 0, 20, 20, false},
        {20, 0, 24, 24, false},
        {24, 0, 28, 28, false},
        {28, 0, 32, 32, false}}},
      {"a ninth is not read",
       Layers({0, 0, 0, 0, 0, 0, 0, 0, 1}, 38),
       {{0, 0, 4, 4, false},
        {4, 0, 8, 8, false},
        {8, 0, 12, 12, false},
        {12, 0, 16, 16, false},
        {16, 0, 20, 20, false},
        {20, 0, 24, 24, false},
        {24, 0, 28, 28, false},
        {28, 0, 32, 32, false}}},
      {"two layers and three bytes", Layers({3, 1}, 19), {{0, 3, 4, 10, false}, {10, 1, 14, 16, false}}},
      {"a layer past the frame", Layers({2, 0x80000000u}, 14), {{0, 2, 4, 8, false}, {8, 0x80000000u, 12, 14, true}}},
      {"an empty frame", {}, {}},
  };
  for (const Case& c : cases) {
    const EftLayers got = CutEftLayers(c.frame);
    ASSERT_EQ(got.count, static_cast<int>(c.want.size())) << c.name;
    for (int i = 0; i < got.count; ++i) {
      const EftLayer& g = got.layer[i];
      const EftLayer& w = c.want[static_cast<std::size_t>(i)];
      EXPECT_EQ(g.at, w.at) << c.name << " layer " << i;
      EXPECT_EQ(g.words, w.words) << c.name << " layer " << i;
      EXPECT_EQ(g.begin, w.begin) << c.name << " layer " << i;
      EXPECT_EQ(g.end, w.end) << c.name << " layer " << i;
      EXPECT_EQ(g.pastFrame, w.pastFrame) << c.name << " layer " << i;
    }
  }
}

}  // namespace
}  // namespace vask
