/*
 * Runs vask as a child process through RunVaskIn and checks its exit code, its two output streams
 * and the files it leaves behind. The input containers are built in a TempDir, and expected
 * results are either written out in the test or obtained in process from the viewer and editor
 * code, so the command line tool and the programs are held to the same pixels and texts. Exit code
 * 0 stands for success, 1 for a file or an output that failed, and 2 for a command line that was
 * refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "core/open.h"
#include "viewer/open.h"
#include "editor/open.h"
#include "core/render.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"
#include "tests/tools/vask_process.h"

namespace vask {
namespace {

// Renders the same container twice, once by the vask process into a BMP and once in process
// through LoadViewerContainer and RenderFrame, then compares the file with the viewer's canvas
// byte for byte. A change to the drawing that reaches only one of the two paths fails here.
TEST(VaskRender, WritesTheViewersCanvasBytes) {
  TempDir dir;
  const auto gra = MakeSprContainer(7, 5, {{{0, 0, {0x0841, 0xFFFF}}, {2, 3, {0x1234}}}, {{1, 1, {0xF800}}}});
  WriteBytes(dir.File("abc.gra"), gra);
  struct Case {
    std::string args;
    int frame, scheme, phase;
    bool mask, opaque;
  } cases[] = {
      {"", 1, 0, 0, false, false},
      {"--frame 2 --scheme 2", 2, 2, 0, false, false},
      {"--scheme 40 --phase 1", 1, 40, 1, false, false},
      {"--mask", 1, 0, 0, true, false},
  };
  for (const Case& c : cases) {
    const VaskRun r = RunVaskIn(dir.path(), "render " + Quote(dir.File("abc.gra")) + " " + c.args);
    ASSERT_EQ(r.code, 0) << c.args << r.err;
    // Without -o the picture lands beside the container under its stem and a two-digit frame
    // number: frame 2 of abc.gra gives abc_02.bmp. The fixed "0" in the name holds for frames 1 to
    // 9 only, so a case with a higher frame needs another way to build it.
    const std::string name = "abc_0" + std::to_string(c.frame) + ".bmp";
    EXPECT_EQ(r.out, dir.File(name) + "\n");
    // The state is new for each case, so the scheme and mask of one case cannot colour the next.
    ViewerState s;
    s.Create();
    s.view.colouringIndex = c.scheme;
    s.view.maskOn = c.mask;
    testing::ScriptedUi ui;
    ASSERT_EQ(LoadViewerContainer(s, ui, testing::T(dir.File("abc.gra")).c_str(), SpriteKind::gra).failure,
              OpenFailure::none);
    // --frame counts from 1 and currentFrame from 0, while the scheme number goes into
    // colouringIndex unchanged.
    s.view.currentFrame = c.frame - 1;
    RenderFrame(s, ui, c.phase);
    const auto bmp = ReadBytes(dir.File(name));
    // A BMP has 54 bytes of headers, and its rows are padded to a multiple of four bytes: 7 pixels
    // of 3 bytes make 21, stored as 24, for 5 rows.
    ASSERT_EQ(bmp.size(), 54u + 5u * 24u);
    // std::equal below reads bmp.size() bytes from the canvas without knowing where it ends, so a
    // shorter canvas has to stop the test here.
    ASSERT_GE(s.pane.canvas.size(), bmp.size());
    EXPECT_TRUE(std::equal(bmp.begin(), bmp.end(), s.pane.canvas.begin())) << c.args;
  }
  // --editor keeps the background in the padding (width 7: one byte per row).
  ASSERT_EQ(
      RunVaskIn(dir.path(), "render " + Quote(dir.File("abc.gra")) + " --editor -o " + Quote(dir.File("e.bmp"))).code,
      0);
  // Byte 23 is the last of the first stored row, beyond the 21 bytes of pixels, so it shows the
  // padding alone. The same byte is 0x00 when --editor is not given.
  EXPECT_EQ(ReadBytes(dir.File("e.bmp"))[54 + 23], 0x20);
  ASSERT_EQ(RunVaskIn(dir.path(), "render " + Quote(dir.File("abc.gra")) + " -o " + Quote(dir.File("v.bmp"))).code, 0);
  EXPECT_EQ(ReadBytes(dir.File("v.bmp"))[54 + 23], 0x00);
}

// Makes one file for each way a container can be refused, and expects info and render to give the
// same exit code and the same message for it. Wrong command lines come last, because they must
// exit with 2 and not with 1.
TEST(VaskCommands, RefuseMalformedFilesWithTheViewersTextAndExitCodes) {
  TempDir dir;
  auto badSig = MakeSprContainer(4, 4, {{}});
  // Spoils the second byte of the signature 00 00 01 01 and leaves the rest of the container
  // whole.
  badSig[1] = 7;
  // One frame more than the 124 that are allowed.
  auto many = MakeSprContainer(4, 4, std::vector<testing::Frame>(125));
  WriteBytes(dir.File("sig.gra"), badSig);
  WriteBytes(dir.File("many.spr"), many);
  WriteBytes(dir.File("short.eft"), {1, 0, 0, 0, 4, 0});
  WriteBytes(dir.File("x.txt"), {1});
  // One byte over the limit. The zeros would not match the signature either, so expecting tooLarge
  // also fixes the order: the size is judged before the content.
  std::vector<std::uint8_t> big(kMaxFileSize + 1, 0);
  WriteBytes(dir.File("big.gra"), big);
  // The folder carries a container's extension, so the name alone does not get it refused.
  ASSERT_EQ(mkdir(dir.File("folder.gra").c_str(), 0755), 0);
  // The English line names the cause the viewer's text folds with others
  // (its "in use" text stands for a missing file too).
  struct Case {
    std::string file;
    OpenFailure failure;
    std::string cause;
  } cases[] = {
      {"sig.gra", OpenFailure::badSignature, "not a container of this kind: its first bytes are not 00 00 01 01"},
      {"many.spr", OpenFailure::badFrameCount, "its frame count is not 1 to 124 (the header's count)"},
      {"short.eft", OpenFailure::badFrameOffsets,
       "its frame table does not fit the file (a frame ends before it starts or past the end)"},
      {"x.txt", OpenFailure::extension, "the name does not end in .spr, .gra or .eft (--kind names the kind)"},
      {"big.gra", OpenFailure::tooLarge, "the file is larger than the 2097152 bytes the programs open"},
      {"missing.gra", OpenFailure::cannotOpen, "no such file"},
      {"folder.gra", OpenFailure::notRegularFile,
       "it is a folder, not a file (--recursive takes the containers in a folder)"},
  };
  for (const Case& c : cases) {
    for (const char* cmd : {"info", "render"}) {
      const VaskRun r = RunVaskIn(dir.path(), std::string(cmd) + " " + Quote(dir.File(c.file)));
      EXPECT_EQ(r.code, 1) << cmd << " " << c.file;
      // The whole of stderr is compared: the English cause on the first line, then the viewer's
      // own text for the same failure.
      EXPECT_EQ(r.err, "vask: " + dir.File(c.file) + ": " + c.cause + "\n" +
                           U8(ViewerRefusalText(c.failure, T(dir.File(c.file)).c_str())) + "\n")
          << cmd << " " << c.file;
    }
  }
  // A file the system refuses to open, in its words; Vaskmend's text for
  // import.
  WriteBytes(dir.File("locked.gra"), MakeSprContainer(4, 4, {{}}));
  chmod(dir.File("locked.gra").c_str(), 0);
  // Root can read a file of mode 0, so this part runs only where the permission really keeps the
  // reader out.
  if (access(dir.File("locked.gra").c_str(), R_OK) != 0) {
    const VaskRun r = RunVaskIn(dir.path(), "import " + Quote(dir.File("locked.gra")) + " --frame 1 a.bmp");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vask: " + dir.File("locked.gra") + ": permission denied\n" +
                         U8(EditorRefusalText(OpenFailure::cannotOpen, T(dir.File("locked.gra")).c_str())) + "\n");
  }
  // The values sit just outside their ranges (frame 0, scheme 41), or an option stands where a
  // value belongs, as in "-o --mask". No a.gra exists in the folder, so exit code 2 also shows
  // that the command line is judged before the file is opened.
  for (const char* usage : {"info", "render a.gra --frame 0", "render a.gra --scheme 41", "info a.gra --bogus", "nope",
                            "render a.gra -o --mask", "render a.gra -o", "info a.gra --kind --json"}) {
    const VaskRun r = RunVaskIn(dir.path(), usage);
    EXPECT_EQ(r.code, 2) << usage;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << usage;
  }
  for (const char* help : {"--help", "info --help", "render --help"})
    EXPECT_EQ(RunVaskIn(dir.path(), help).code, 0) << help;
}

// An empty word where a file name belongs names no file: every command
// refuses it as a usage error and writes nothing (the file layer would have
// taken it for the current folder).
TEST(VaskCommands, AnEmptyFileNameIsAUsageError) {
  TempDir dir;
  WriteBytes(dir.File("a.gra"), MakeSprContainer(2, 2, {{{0, 0, {1}}}}));
  WriteBytes(dir.File("p.bmp"), testing::MakeBmp24(2, 2, std::vector<std::uint32_t>(4, 0x123456)));
  const std::string a = Quote(dir.File("a.gra")), p = Quote(dir.File("p.bmp"));
  const struct {
    std::string args;
    std::string what;
  } cases[] = {
      {"info ''", "FILE"},
      {"render ''", "FILE"},
      {"render " + a + " -o ''", "-o"},
      {"render " + a + " --output=", "-o"},
      {"export ''", "FILE"},
      {"export " + a + " --animate ''", "--animate"},
      {"thumbnail '' t.png", "FILE"},
      {"thumbnail " + a + " ''", "OUT.png"},
      {"check " + a + " ''", "FILE"},
      {"import '' --frame 1 " + p, "CONTAINER"},
      {"import " + a + " --frame 1 ''", "--frame 1"},
  };
  // The listing is taken once, before the first run. A file left by one case therefore fails the
  // later cases too, and the first failure is the one to read.
  std::set<std::string> before = Entries(dir.path());
  // The first run creates this file, so it has to be expected from the start.
  before.insert(".vask-stderr");  // where RunVaskIn keeps what vask says
  for (const auto& c : cases) {
    const VaskRun r = RunVaskIn(dir.path(), c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    // Only the first line is compared, which leaves the text after it free to change.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "vask: an empty file name for " + c.what) << c.args;
    EXPECT_EQ(Entries(dir.path()), before) << c.args;
  }
}

// `--` ends the options in every command: a name that starts with '-' after
// it is a file, whatever it looks like.
TEST(VaskCommands, DoubleDashEndsTheOptions) {
  TempDir dir;
  // The names are relative, so that they start with '-': vask runs in the folder.
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // The current folder belongs to the whole process, so it is put back however the test ends. The
  // object is declared after dir and thus destroyed before it: the process has left the folder by
  // the time TempDir's destructor runs.
  struct Back {
    std::filesystem::path to;
    ~Back() { std::filesystem::current_path(to); }
  } back{home};
  WriteBytes(dir.File("-x.gra"), MakeSprContainer(2, 2, {{{0, 0, {1}}}}));
  WriteBytes(dir.File("-p.bmp"), testing::MakeBmp24(2, 2, std::vector<std::uint32_t>(4, 0x123456)));
  // In the import case -p.bmp stands before `--` and is still taken as a file, because it is the
  // second word that --frame expects.
  const struct {
    std::string args;
    std::string writes;  // the file or folder the command makes, if any
  } cases[] = {
      {"info -- -x.gra", ""},
      {"check -- -x.gra", ""},
      {"render -o r.bmp -- -x.gra", "r.bmp"},
      {"render -- -x.gra", "-x_01.bmp"},
      {"export -o e -- -x.gra", "e"},
      {"thumbnail -- -x.gra -t.png", "-t.png"},
      {"import --frame 1 -p.bmp -o i.gra -- -x.gra", "i.gra"},
  };
  for (const auto& c : cases) {
    const VaskRun r = RunVaskIn(dir.path(), c.args);
    EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
    if (!c.writes.empty()) {
      EXPECT_TRUE(std::filesystem::exists(dir.File(c.writes))) << c.args;
    }
  }
  // Before `--` a word that starts with '-' is still an option.
  EXPECT_EQ(RunVaskIn(dir.path(), "info -x.gra").code, 2);
}

// The target already exists and is read-only. The command has to fail with the programs' text, and
// the three old bytes must still be there afterwards.
TEST(VaskRender, AFailedWriteKeepsTheOldFileAndPrintsTheText) {
  TempDir dir;
  WriteBytes(dir.File("a.spr"), MakeSprContainer(2, 2, {{{0, 0, {1}}}}));
  WriteBytes(dir.File("ro.bmp"), {'o', 'l', 'd'});
  chmod(dir.File("ro.bmp").c_str(), 0444);
  const VaskRun r = RunVaskIn(dir.path(), "render " + Quote(dir.File("a.spr")) + " -o " + Quote(dir.File("ro.bmp")));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, WriteFailureText(dir.File("ro.bmp"), "the file is read-only", FileError::accessDenied));
  EXPECT_EQ(ReadBytes(dir.File("ro.bmp")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

// The message names the file and what is really in the way.
TEST(VaskRender, AFailedWriteSaysWhy) {
  TempDir dir;
  WriteBytes(dir.File("a.spr"), MakeSprContainer(2, 2, {{{0, 0, {1}}}}));
  ASSERT_EQ(mkdir(dir.File("folder.bmp").c_str(), 0755), 0);
  WriteBytes(dir.File("plain"), {1});
  // The last two cases share pathNotFound and differ only in the cause, so the English part has to
  // tell a folder that is absent from a plain file standing in its place.
  const struct {
    std::string target, cause;
    FileError code;  // the programs' text is the one of this code
  } cases[] = {
      {dir.File("folder.bmp"), "a folder of that name is in the way", FileError::notRegularFile},
      {dir.File("missing/x.bmp"), "the folder " + dir.File("missing") + " does not exist", FileError::pathNotFound},
      {dir.File("plain/x.bmp"), dir.File("plain") + " is not a folder", FileError::pathNotFound},
  };
  for (const auto& c : cases) {
    const VaskRun r = RunVaskIn(dir.path(), "render " + Quote(dir.File("a.spr")) + " -o " + Quote(c.target));
    EXPECT_EQ(r.code, 1) << c.target;
    EXPECT_EQ(r.err, WriteFailureText(c.target, c.cause, c.code));
  }
}

// Output that never arrived is a failure, whatever the command did besides.
TEST(VaskCommands, AStandardOutputThatCannotBeWrittenExitsWithOne) {
  // On Linux /dev/full fails each write with "no space left on device", which gives a full disk on
  // demand.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  WriteBytes(dir.File("a.gra"), MakeSprContainer(2, 2, {{{0, 0, {1}}}, {{1, 1, {2}}}}));
  const std::string gra = Quote(dir.File("a.gra"));
  const std::vector<std::string> commands = {"info " + gra + " --json",
                                             "info " + gra,
                                             "check " + gra + " --json",
                                             "--help",
                                             "export --help",
                                             "--version",
                                             "export " + gra + " -o " + Quote(dir.File("out"))};
  for (const std::string& args : commands) {
    // The redirection travels inside the argument string and is left unquoted so that it is read
    // as a redirection and not as a file name.
    const VaskRun r = RunVaskIn(dir.path(), args + " >/dev/full");
    EXPECT_EQ(r.code, 1) << args;
    EXPECT_EQ(r.err, "vask: cannot write to standard output: No space left on device\n") << args;
  }
  // The counterpart: the same command sent to a device that takes everything succeeds, so the
  // failures above come from the write and not from redirecting.
  EXPECT_EQ(RunVaskIn(dir.path(), "info " + gra + " >/dev/null").code, 0);
}

// The version is CMake's project version, the one the packages carry.
TEST(VaskCommands, VersionIsTheProjectsVersion) {
  TempDir dir;
  const VaskRun r = RunVaskIn(dir.path(), "--version");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string("vask ") + VASK_PROJECT_VERSION + "\n");
}

TEST(VaskInfo, ListsFramesAndEftLayers) {
  TempDir dir;
  WriteBytes(dir.File("s.eft"), MakeEftContainer(4, 4, {{{{0, 0, {1}}}, {}, {{1, 1, {2, 3}}}}}));
  const VaskRun r = RunVaskIn(dir.path(), "info " + Quote(dir.File("s.eft")) + " --json");
  ASSERT_EQ(r.code, 0) << r.err;
  // The frame runs from byte 12 to 62, which is 50 bytes or 25 words. A run of one pixel counts 4
  // words and a run of two pixels 5, so a run takes 3 words besides its pixels. Layers 0 and 2
  // make 9 of the 25. The container is given three layers, yet the list has eight, with zeros for
  // the empty ones.
  EXPECT_NE(r.out.find("\"kind\":\"eft\",\"frames\":1,\"width\":4,\"height\":4,\"length\":62"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("{\"frame\":1,\"start\":12,\"end\":62,\"words\":25,\"layers\":[4,0,5,0,0,0,0,0]}"),
            std::string::npos)
      << r.out;
}

// `vask schemes` says which status text the viewer shows for what --scheme
// draws, and --scheme takes the name it lists.
TEST(VaskSchemes, ListTheViewersStatusForEachNumberAndTakeTheirNames) {
  TempDir dir;
  WriteBytes(dir.File("g.gra"), MakeSprContainer(3, 2, {{{0, 0, {0x0841, 0xFFFF, 0x8410}}, {0, 1, {0x1234}}}}));
  const VaskRun list = RunVaskIn(dir.path(), "schemes");
  ASSERT_EQ(list.code, 0) << list.err;
  std::vector<std::vector<std::string>> rows;
  // Cuts the list into rows at the newlines and into cells at the tabs.
  for (std::size_t at = 0; at < list.out.size();) {
    const std::size_t end = list.out.find('\n', at);
    const std::string line = list.out.substr(at, end - at);
    std::vector<std::string> cells;
    for (std::size_t c = 0; c <= line.size();) {
      // After the last tab find returns npos, which min turns into the end of the line. The last
      // cell then ends there, and c moves past the size and stops the loop.
      const std::size_t tab = std::min(line.find('\t', c), line.size());
      cells.push_back(line.substr(c, tab - c));
      c = tab + 1;
    }
    rows.push_back(cells);
    at = end + 1;
  }
  // Schemes 0 to 40. The rows are indexed by scheme number below, so a wrong count must end the
  // test here.
  ASSERT_EQ(rows.size(), 41u);
  ViewerState s;
  s.Create();
  testing::ScriptedUi ui;
  ASSERT_EQ(LoadViewerContainer(s, ui, T(dir.File("g.gra")).c_str(), SpriteKind::gra).failure, OpenFailure::none);
  for (int scheme = 0; scheme <= 40; ++scheme) {
    ASSERT_EQ(rows[scheme].size(), 3u) << list.out;
    EXPECT_EQ(rows[scheme][0], std::to_string(scheme));
    s.view.colouringIndex = scheme;
    // The status text is read from the scripted UI after drawing, so the frame has to be rendered
    // again for each scheme.
    RenderFrame(s, ui, 0);
    EXPECT_EQ(rows[scheme][1], U8(ui.Status(3))) << "the viewer's status for --scheme " << scheme;
    // The third cell, the name that --scheme accepts, is the tail of the status text in the
    // second.
    EXPECT_EQ(rows[scheme][1].substr(rows[scheme][1].size() - rows[scheme][2].size()), rows[scheme][2]);
  }
  // The viewer's status counts from 1, so scheme 2 reads 3/41.
  EXPECT_EQ(rows[2][1].substr(0, std::string("graの着色方法 =  3/41").size()), "graの着色方法 =  3/41");

  // The first scheme, the last and one between are drawn by number and by name, and the two files
  // must be equal.
  for (int scheme : {0, 2, 40}) {
    const std::string byNumber = dir.File("n" + std::to_string(scheme) + ".bmp");
    const std::string byName = dir.File("s" + std::to_string(scheme) + ".bmp");
    const std::string gra = Quote(dir.File("g.gra"));
    ASSERT_EQ(
        RunVaskIn(dir.path(), "render " + gra + " --scheme " + std::to_string(scheme) + " -o " + Quote(byNumber)).code,
        0);
    // The name is quoted so that it reaches vask as one word whatever characters it holds.
    const VaskRun named =
        RunVaskIn(dir.path(), "render " + gra + " --scheme " + Quote(rows[scheme][2]) + " -o " + Quote(byName));
    ASSERT_EQ(named.code, 0) << named.err;
    EXPECT_EQ(ReadBytes(byName), ReadBytes(byNumber)) << rows[scheme][2];
  }
  const VaskRun unknown = RunVaskIn(dir.path(), "export " + Quote(dir.File("g.gra")) + " --scheme nobody");
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("vask schemes lists them"), std::string::npos) << unknown.err;
}

// Runs the sample generator into an empty folder and compares its files byte for byte with those
// under samples/. A change to the generator's drawing therefore needs the bundled files renewed
// with it.
TEST(Samples, TheGeneratorStillDrawsTheBundledSamples) {
  TempDir dir;
  const std::string cmd = Quote(VASK_MAKE_SAMPLES) + " " + Quote(dir.path());
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string src = VASK_SOURCE_DIR;
  for (const char* name : {"hero.gra", "slime.spr", "spark.eft"}) {
    EXPECT_EQ(ReadBytes(dir.File(name)), ReadBytes(src + "/samples/" + name)) << name;
    // Equal bytes alone would not show that a sample is a valid container, so info has to accept
    // it as well.
    EXPECT_EQ(RunVaskIn(dir.path(), "info " + Quote(dir.File(name))).code, 0) << name;
  }
}

}  // namespace
}  // namespace vask
