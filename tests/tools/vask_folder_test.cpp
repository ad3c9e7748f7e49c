// vask over many containers at once, driven as a process: a folder tree
// with a bad container among good ones, the order of what is printed
// whatever -j says, the summary line and worst exit code, progress only on a
// terminal, and containers on standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/open.h"
#include "tests/support/fixtures.h"
#include "tests/support/json_value.h"
#include "tests/support/scripted_ui.h"
#include "tests/tools/vask_process.h"
#include "viewer/open.h"

namespace vask {
namespace {

// A game folder: containers at the top and in subfolders, one damaged, and
// files that are no containers.
struct GameFolder {
  // Declared before root, whose initializer calls it; members are initialized in this order.
  TempDir dir;
  std::string root = dir.File("game");
  GameFolder() {
    // mkdir makes one level at a time, so parents stand before their subfolders in the list.
    for (const char* sub : {"game", "game/chars", "game/chars/boss", "game/fx"}) ::mkdir(dir.File(sub).c_str(), 0755);
    // The good containers hold 2, 1, 3 and 1 frames, which gives the 7 pictures the export tests
    // count. A change here must be carried into those totals and into the mirrored table.
    WriteBytes(dir.File("game/title.gra"), MakeSprContainer(4, 3, {{{0, 0, {0x0841}}}, {{1, 1, {0xF800}}}}));
    WriteBytes(dir.File("game/chars/hero.gra"), MakeSprContainer(5, 4, {{{1, 0, {0x1234, 0x4321}}}}));
    // The upper-case extension checks that a walk picks up containers whatever the case of their
    // ending.
    WriteBytes(dir.File("game/chars/boss/boss.SPR"), MakeSprContainer(3, 3, {{{0, 2, {0x07E0}}}, {}, {}}));
    Bytes bad = MakeSprContainer(4, 4, {{}});
    // The first four bytes become 00 07 01 01, which is the text the check command is expected to
    // print.
    bad[1] = 7;  // not the spr/gra signature
    WriteBytes(dir.File("game/chars/bad.gra"), bad);
    WriteBytes(dir.File("game/fx/spark.eft"), MakeEftContainer(3, 2, {{{{0, 0, {0xFFFF}}}}}));
    WriteBytes(dir.File("game/readme.txt"), {'h', 'i'});
    // A picture next to hero.gra with the same stem, which the walk must pass over.
    WriteBytes(dir.File("game/chars/hero.bmp"), {'B', 'M'});
  }
  // The containers in the order a walk gives them: each folder's names in
  // byte order, subfolders where their names fall.
  std::vector<std::string> Walked() const {
    // Tests use the positions as well as the order: bad.gra comes first, so it is entry 0 in the
    // JSON reports. It precedes the boss folder because "ba" sorts before "bo".
    return {dir.File("game/chars/bad.gra"), dir.File("game/chars/boss/boss.SPR"), dir.File("game/chars/hero.gra"),
            dir.File("game/fx/spark.eft"), dir.File("game/title.gra")};
  }
};

// The complete text on standard error for a refused signature, newline included: the tool's line,
// then the viewer's refusal. Callers append the summary line to it and compare the whole stream.
std::string BadSignatureMessage(const std::string& path) {
  return "vask: " + path + ": not a container of this kind: its first bytes are not 00 00 01 01\n" +
         testing::U8(ViewerRefusalText(OpenFailure::badSignature, testing::T(path).c_str())) + "\n";
}

// Builds the expected output from separate runs on single containers, so a walk has to print the
// same text as those runs, joined by blank lines, for one job, three jobs and the tool's own
// choice.
TEST(VaskFolder, InfoAndCheckWalkATreeInOrderWhateverTheJobs) {
  GameFolder g;
  std::string single;  // each container's own info, one after the other
  for (const std::string& c : g.Walked()) {
    const VaskRun one = RunVaskIn(g.dir.path(), "info " + Quote(c));
    // The damaged container exits with 1 and adds nothing here, as its message belongs on standard
    // error.
    if (one.code == 0) single += (single.empty() ? "" : "\n") + one.out;
  }
  for (const char* jobs : {"-j 1", "-j 3", ""}) {
    SCOPED_TRACE(jobs);
    const VaskRun r = RunVaskIn(g.dir.path(), std::string("info -r ") + jobs + " " + Quote(g.root));
    // One failure among five sets the code for the run, though the other four are finished.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, single);
    EXPECT_EQ(r.err, BadSignatureMessage(g.dir.File("game/chars/bad.gra")) + "vask: 5 containers: 4 done, 1 failed\n");

    const VaskRun check = RunVaskIn(g.dir.path(), std::string("check --recursive ") + jobs + " " + Quote(g.root));
    EXPECT_EQ(check.code, 1);
    // For check a problem found is the result, so it goes to standard output, where info reports
    // the same container as an error. The summary goes to standard error in both.
    EXPECT_EQ(check.out, g.dir.File("game/chars/bad.gra") + ": the signature is 00 07 01 01, not 00 00 01 01\n");
    EXPECT_EQ(check.err, "vask: 5 containers: 4 without problems, 1 with problems\n");
  }
  // Without --recursive a folder is no container: refused, the others go on.
  ::mkdir(g.dir.File("old.gra").c_str(), 0755);
  // The folder's name ends in .gra, so the extension alone must not let it through as a container.
  const VaskRun flat =
      RunVaskIn(g.dir.path(), "info " + Quote(g.dir.File("game/title.gra")) + " " + Quote(g.dir.File("old.gra")));
  EXPECT_EQ(flat.code, 1);
  // rfind with position 0 can match only at the very start, so this tests for a prefix; the same
  // form recurs below.
  EXPECT_EQ(flat.out.rfind("file:   " + g.dir.File("game/title.gra") + "\n", 0), 0u) << flat.out;
  EXPECT_NE(flat.err.find("vask: " + g.dir.File("old.gra") +
                          ": it is a folder, not a file (--recursive takes the containers in a folder)\n"),
            std::string::npos)
      << flat.err;
  EXPECT_TRUE(flat.err.ends_with("vask: 2 containers: 1 done, 1 failed\n")) << flat.err;
}

TEST(VaskFolder, InfoJsonOfManyIsOneDocumentWithTheRefusedOnesCause) {
  GameFolder g;
  const VaskRun r = RunVaskIn(g.dir.path(), "info --json -r " + Quote(g.root));
  EXPECT_EQ(r.code, 1);
  const std::string bad = "{\"file\":\"" + g.dir.File("game/chars/bad.gra") +
                          "\",\"error\":\"not a container of this kind: its first bytes are not 00 00 01 01\"}";
  // The refused container keeps its place in the walk, as an object with an error in place of its
  // data, so a reader can match entries to files.
  ASSERT_EQ(r.out.rfind("{\"files\":[" + bad + ",{\"file\":\"" + g.dir.File("game/chars/boss/boss.SPR") + "\"", 0), 0u)
      << r.out;
  EXPECT_TRUE(r.out.ends_with("]}\n")) << r.out;
  // One container alone is the object itself, as before.
  const VaskRun one = RunVaskIn(g.dir.path(), "info --json " + Quote(g.dir.File("game/title.gra")));
  EXPECT_EQ(one.out.rfind("{\"file\":", 0), 0u) << one.out;
}

TEST(VaskFolder, ContainersOnStandardInput) {
  GameFolder g;
  const std::string title = g.dir.File("game/title.gra");
  const VaskRun file = RunVaskIn(g.dir.path(), "info " + Quote(title));
  // Standard input has no extension to tell the kind from, so --kind has to be given; leaving it
  // out is among the usage errors below.
  const VaskRun piped = RunVaskIn(g.dir.path(), "info --kind gra - < " + Quote(title));
  ASSERT_EQ(piped.code, 0) << piped.err;
  // The first line names the source and differs between the two runs, so the comparison starts at
  // the first newline. The next check covers that line by itself.
  EXPECT_EQ(piped.out.substr(piped.out.find('\n')), file.out.substr(file.out.find('\n')));
  EXPECT_EQ(piped.out.rfind("file:   -\n", 0), 0u);

  const VaskRun check = RunVaskIn(g.dir.path(), "check --kind gra - < " + Quote(g.dir.File("game/chars/bad.gra")));
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.out, "-: the signature is 00 07 01 01, not 00 00 01 01\n");

  // One byte over the limit, the smallest input that must be refused for its size.
  Bytes big(kMaxFileSize + 1, 0);
  WriteBytes(g.dir.File("big"), big);
  const VaskRun large = RunVaskIn(g.dir.path(), "info --kind spr - < " + Quote(g.dir.File("big")));
  EXPECT_EQ(large.code, 1);
  // Just the first line is compared here, as more text may follow it.
  EXPECT_EQ(large.err.substr(0, large.err.find('\n')),
            "vask: standard input: the file is larger than the 2097152 bytes the programs open");

  // In turn: no kind for the input, standard input named twice although it can be read once, and a
  // render from it with no -o to say where the picture goes.
  for (const char* usage : {"info -", "info --kind gra - -", "render --kind gra -"}) {
    const VaskRun u = RunVaskIn(g.dir.path(), std::string(usage) + " < " + Quote(title));
    EXPECT_EQ(u.code, 2) << usage << u.err;
  }
  // A terminal holds no container to read.
  const VaskRun terminal = RunVaskOnTerminal(g.dir.path(), "info --kind gra -");
  EXPECT_EQ(terminal.code, 1);
  EXPECT_EQ(terminal.err.substr(0, terminal.err.find('\n')),
            "vask: standard input: it is a terminal: give the file, or send it through a pipe or < FILE");
}

// Checks that render over a tree names each picture after its container and frame, and that its
// bytes match those of a render of that container alone.
TEST(VaskFolder, RenderWritesEachFrameBesideItsContainer) {
  GameFolder g;
  const VaskRun r = RunVaskIn(g.dir.path(), "render -r --frame 1 " + Quote(g.root));
  EXPECT_EQ(r.code, 1);
  std::string listed;
  for (const std::string& c : g.Walked()) {
    if (c.ends_with("bad.gra")) continue;
    // The extension is replaced, not kept: boss.SPR gives boss_01.bmp.
    const std::string bmp = c.substr(0, c.rfind('.')) + "_01.bmp";
    listed += bmp + "\n";
    // No --frame is given, so this also pins frame 1 as the default. The one output file is
    // overwritten on each pass, which is why it is read right after the run.
    const VaskRun alone = RunVaskIn(g.dir.path(), "render " + Quote(c) + " -o " + Quote(g.dir.File("alone.bmp")));
    ASSERT_EQ(alone.code, 0) << alone.err;
    EXPECT_EQ(ReadBytes(bmp), ReadBytes(g.dir.File("alone.bmp"))) << bmp;
  }
  EXPECT_EQ(r.out, listed);
  EXPECT_EQ(r.err, BadSignatureMessage(g.dir.File("game/chars/bad.gra")) + "vask: 5 containers: 4 done, 1 failed\n");

  // Two names of one container would write one file: nothing is written.
  const std::string title = g.dir.File("game/title.gra");
  ::unlink(g.dir.File("game/title_02.bmp").c_str());
  // The two arguments differ as text but lead to one file, so the clash has to be found by where a
  // path points and not by its spelling. The message shows the second spelling.
  const VaskRun twice =
      RunVaskIn(g.dir.path(), "render --frame 2 " + Quote(title) + " " + Quote(g.dir.File("game/./title.gra")));
  EXPECT_EQ(twice.code, 2);
  EXPECT_EQ(twice.err.substr(0, twice.err.find('\n')), "vask: " + g.dir.File("game/./title_02.bmp") + ": both " +
                                                           title + " and " + g.dir.File("game/./title.gra") +
                                                           " would write it; nothing is written");
  EXPECT_FALSE(testing::FileExists(g.dir.File("game/title_02.bmp")));
  // A single -o file cannot take the pictures of two containers, which is a usage error.
  EXPECT_EQ(RunVaskIn(g.dir.path(), "render " + Quote(title) + " " + Quote(title) + " -o x.bmp").code, 2);
}

TEST(VaskFolder, PicturesToStandardOutput) {
  GameFolder g;
  const std::string title = g.dir.File("game/title.gra");
  // The file forms run first and supply the bytes that the piped forms must reproduce.
  ASSERT_EQ(RunVaskIn(g.dir.path(), "render " + Quote(title) + " --frame 2 -o " + Quote(g.dir.File("f.bmp"))).code, 0);
  ASSERT_EQ(RunVaskIn(g.dir.path(), "thumbnail " + Quote(title) + " " + Quote(g.dir.File("t.png"))).code, 0);
  const struct {
    std::string args, file;
  } cases[] = {
      {"render " + Quote(title) + " --frame 2 -o -", "f.bmp"},
      {"thumbnail " + Quote(title) + " -", "t.png"},
  };
  for (const auto& c : cases) {
    const VaskRun piped = RunVaskIn(g.dir.path(), c.args);
    ASSERT_EQ(piped.code, 0) << c.args << piped.err;
    EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), ReadBytes(g.dir.File(c.file))) << c.args;
    // The dash stands for the stream; a file of that name would mean it was taken as a path.
    EXPECT_FALSE(testing::FileExists(g.dir.File("-"))) << c.args;
    // The same command on a terminal must fail before any picture byte reaches it, hence the empty
    // output next to the message.
    const VaskRun terminal = RunVaskOnTerminal(g.dir.path(), c.args);
    EXPECT_EQ(terminal.code, 1) << c.args;
    EXPECT_EQ(terminal.out, "") << c.args;
    EXPECT_EQ(terminal.err,
              "vask: standard output: it is a terminal, which takes no picture: send it to a file or a pipe (> OUT, "
              "| program)\n")
        << c.args;
  }
}

// Every file below a folder with its bytes and modification time, by its
// path below it: what a dry run must leave as it was.
std::map<std::string, std::pair<Bytes, std::filesystem::file_time_type>> Snapshot(const std::string& root) {
  std::map<std::string, std::pair<Bytes, std::filesystem::file_time_type>> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = std::filesystem::relative(e.path(), root).string();
    // A folder is entered with empty bytes but with its own time, so a file created and removed
    // again inside a subfolder can still show up as a difference.
    files[rel] = {e.is_regular_file() ? ReadBytes(e.path().string()) : Bytes{}, e.last_write_time()};
  }
  return files;
}

// Exports the tree with one job and with four, then compares both the listing and the files with
// exports of the containers one at a time.
TEST(VaskFolder, ExportMirrorsATreeWithEachContainersOwnPictures) {
  GameFolder g;
  // The single quotes keep the shell from touching the braces of the pattern.
  const std::string tree = "--name '{dir}/{name}_{frame:02}' " + Quote(g.root);
  std::string listing;
  for (const char* jobs : {"-j 1", "-j 4"}) {
    SCOPED_TRACE(jobs);
    // Clears the pictures of the first pass, so that the second has to write its own.
    std::filesystem::remove_all(g.dir.File("out"));
    const VaskRun r = RunVaskIn(
        g.dir.path(), std::string("export --format png -r ") + jobs + " -o " + Quote(g.dir.File("out")) + " " + tree);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, BadSignatureMessage(g.dir.File("game/chars/bad.gra")) +
                         "vask: 5 containers: 4 done, 1 failed; 7 pictures written\n");
    // The first pass supplies the listing that the second must repeat; it is checked against the
    // table further down.
    if (listing.empty()) listing = r.out;
    EXPECT_EQ(r.out, listing) << "the same order whatever -j";
  }
  // Each container's pictures in the folder that mirrors its own, the bytes
  // of its own export.
  const struct {
    std::string container, folder, stem;
    int frames;
  } mirrored[] = {
      {"game/chars/boss/boss.SPR", "out/chars/boss", "boss", 3},
      {"game/chars/hero.gra", "out/chars", "hero", 1},
      {"game/fx/spark.eft", "out/fx", "spark", 1},
      {"game/title.gra", "out", "title", 2},
  };
  std::string expected;
  for (const auto& m : mirrored) {
    // These runs use the default name, which gives the same two-digit file names as the pattern
    // above, so one name serves both sides.
    const std::string alone = g.dir.File("alone/" + m.stem);
    ASSERT_EQ(
        RunVaskIn(g.dir.path(), "export --format png " + Quote(g.dir.File(m.container)) + " -o " + Quote(alone)).code,
        0);
    for (int f = 1; f <= m.frames; ++f) {
      const std::string name = "/" + m.stem + "_0" + std::to_string(f) + ".png";
      expected += g.dir.File(m.folder) + name + "\n";
      EXPECT_EQ(ReadBytes(g.dir.File(m.folder) + name), ReadBytes(alone + name)) << m.folder << name;
    }
  }
  EXPECT_EQ(listing, expected);
  EXPECT_FALSE(testing::FileExists(g.dir.File("out/chars/bad_01.png")));
}

TEST(VaskFolder, NamesThatClashAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  for (const char* sub : {"a", "b"}) {
    ::mkdir(dir.File(sub).c_str(), 0755);
    // Same file name in two folders: under a shared -o and the default pattern both lead to
    // x_01.bmp.
    WriteBytes(dir.File(std::string(sub) + "/x.gra"), MakeSprContainer(2, 2, {{{0, 0, {0x1234}}}}));
  }
  const std::string a = dir.File("a/x.gra"), b = dir.File("b/x.gra");
  const VaskRun r = RunVaskIn(dir.path(), "export " + Quote(a) + " " + Quote(b) + " -o " + Quote(dir.File("out")));
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "vask: " + dir.File("out/x_01.bmp") + ": both " + a + " and " + b +
                                                   " would write it; nothing is written (add {dir}/ to --name)");
  EXPECT_FALSE(testing::FileExists(dir.File("out"))) << "not even the folder is made";
  // The same container named twice writes its pictures twice over.
  const VaskRun twice = RunVaskIn(dir.path(), "export " + Quote(a) + " " + Quote(dir.File("a/../a/x.gra")));
  EXPECT_EQ(twice.code, 2);
  EXPECT_FALSE(testing::FileExists(dir.File("a/x_01.bmp")));
  // With {dir}/ they go apart.
  const VaskRun apart = RunVaskIn(
      dir.path(), "export -r " + Quote(dir.path()) + " -o " + Quote(dir.File("out")) + " --name '{dir}/{name}'");
  EXPECT_EQ(apart.code, 0) << apart.err;
  EXPECT_EQ(apart.out, dir.File("out/a/x.bmp") + "\n" + dir.File("out/b/x.bmp") + "\n");
}

// Runs the dry export first and the real one afterwards, then matches the two reports entry by
// entry and the reported sizes with the files on disk.
TEST(VaskFolder, ExportJsonListsEveryFileAndADryRunWritesNothing) {
  GameFolder g;
  // Has to be taken before the first run, since both dry runs are held against it.
  const auto before = Snapshot(g.root);
  const std::string args = "export -r --format png --json " + Quote(g.root);
  const VaskRun dry = RunVaskIn(g.dir.path(), args + " --dry-run");
  // The damaged container counts in a dry run too, so the exit code is that of a real one.
  EXPECT_EQ(dry.code, 1);
  EXPECT_TRUE(
      dry.err.ends_with("vask: 5 containers: 4 done, 1 failed; 7 pictures would be written\n"
                        "vask: dry run: nothing was written\n"))
      << dry.err;
  EXPECT_EQ(Snapshot(g.root), before) << "a dry run changed the folder";
  // With an output folder and {dir} the plan involves new folders, which a dry run must not create
  // either.
  const VaskRun drySubfolders =
      RunVaskIn(g.dir.path(), args + " --dry-run -o " + Quote(g.dir.File("out")) + " --name '{dir}/{name}_{frame}'");
  EXPECT_EQ(Snapshot(g.root), before);
  EXPECT_FALSE(testing::FileExists(g.dir.File("out"))) << "a dry run made a folder";
  EXPECT_EQ(drySubfolders.code, 1);

  // The real run comes after the last comparison with the snapshot, because without -o it writes
  // into the game folder itself.
  const VaskRun real = RunVaskIn(g.dir.path(), args);
  EXPECT_EQ(real.code, 1);
  const auto wet = testing::ParseJson(real.out);
  const auto planned = testing::ParseJson(dry.out);
  // Both reports must have parsed before they are dereferenced below.
  ASSERT_TRUE(wet && planned) << real.out << "\n" << dry.out;
  EXPECT_FALSE((*wet)["dryRun"].boolean);
  EXPECT_TRUE((*planned)["dryRun"].boolean);
  const testing::Json& containers = (*wet)["containers"];
  ASSERT_EQ(containers.items.size(), 5u);
  std::size_t pictures = 0;
  for (std::size_t i = 0; i < containers.items.size(); ++i) {
    const testing::Json& c = containers[i];
    EXPECT_EQ(c["file"].text, g.Walked()[i]);
    const testing::Json& planC = (*planned)["containers"][i];
    // Equal counts are asserted first, so that the index k is valid in both reports.
    ASSERT_EQ(c["pictures"].items.size(), planC["pictures"].items.size());
    for (std::size_t k = 0; k < c["pictures"].items.size(); ++k) {
      const testing::Json& p = c["pictures"][k];
      EXPECT_EQ(p["frame"].Int(), static_cast<std::int64_t>(k + 1));
      EXPECT_TRUE(p["layer"].IsNull());
      // The reported size is held against the file just written, and the planned size against the
      // reported one, which ties the dry run's figure to the disk as well.
      EXPECT_EQ(p["bytes"].Int(), static_cast<std::int64_t>(ReadBytes(p["file"].text).size())) << p["file"].text;
      EXPECT_EQ(planC["pictures"][k]["bytes"].Int(), p["bytes"].Int()) << "a dry run measures what it would write";
      ++pictures;
    }
  }
  EXPECT_EQ(pictures, 7u);
  // Entry 0 is bad.gra: it carries an error and an empty list of pictures, while a good container
  // has no error member.
  EXPECT_EQ(containers[0]["error"].text, "not a container of this kind: its first bytes are not 00 00 01 01");
  EXPECT_TRUE(containers[0]["pictures"].items.empty());
  EXPECT_FALSE(containers[1].Has("error"));

  // eft layers name theirs.
  const VaskRun layers =
      RunVaskIn(g.dir.path(), "export --json --layers --frames 1 --dry-run " + Quote(g.dir.File("game/fx/spark.eft")));
  const auto l = testing::ParseJson(layers.out);
  ASSERT_TRUE(l) << layers.out;
  // The frame has a pixel in its first layer only, yet eight pictures are planned, one per layer.
  ASSERT_EQ((*l)["containers"][0]["pictures"].items.size(), 8u);
  EXPECT_EQ((*l)["containers"][0]["pictures"][7]["layer"].Int(), 7);
  // An empty layer is still a full picture: 54 header bytes and two rows of 12, as three pixels
  // take 9 bytes and pad to 12. That makes 78.
  EXPECT_EQ((*l)["containers"][0]["pictures"][7]["bytes"].Int(), 54 + 2 * 12);
}

// Runs the same export on a terminal and through a pipe, since the two get different output: a
// progress line on the one, the list of files on the other.
TEST(VaskFolder, ProgressShowsOnATerminalOnly) {
  GameFolder g;
  const std::string args =
      "export -r -o " + Quote(g.dir.File("out")) + " --name '{dir}/{name}_{frame:02}' " + Quote(g.root);
  const VaskRun terminal = RunVaskOnTerminal(g.dir.path(), args);
  EXPECT_EQ(terminal.code, 1);
  // The carriage return lets each state overwrite the one before. The refused container is counted
  // as dealt with, hence 5/5, while the 7 pictures come from the other four.
  EXPECT_NE(terminal.out.find("\r5/5 containers, 7/7 pictures"), std::string::npos) << terminal.out;
  EXPECT_EQ(terminal.out.find(g.dir.File("out/title_01.bmp")), std::string::npos) << "no listing on a terminal";
  // The second run should start from the same state as the first, without pictures already in
  // place.
  std::filesystem::remove_all(g.dir.File("out"));
  const VaskRun piped = RunVaskIn(g.dir.path(), args);
  EXPECT_EQ(piped.out.find('\r'), std::string::npos) << piped.out;
  // The summary line also speaks of containers but goes to standard error, so the word in this
  // stream could only come from progress.
  EXPECT_EQ(piped.out.find("containers"), std::string::npos) << piped.out;
}

}  // namespace
}  // namespace vask
