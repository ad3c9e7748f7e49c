/*
 * Reads a sprite container from a file or from memory, then hands out copies of its frames, draws
 * them, replaces them and writes the result back. Open and Load probe the bytes first and pass
 * through Adopt, so only a container that passed reaches the caller. From then on one shared mutex
 * orders the work: reads and renders share it, Replace and Save hold it alone. An empty Refusal
 * means success, and frame numbers must lie from 0 to frameCount_ - 1.
 */
#include "python/script_container.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/export.h"
#include "core/open.h"
#include "core/render.h"
#include "editor/bitmap_check.h"
#include "editor/encoder.h"
#include "editor/open.h"
#include "editor/replace.h"
#include "format/records.h"
#include "platform/textconv.h"
#include "platform/ui.h"
#include "pictures/composite.h"
#include "viewer/open.h"

namespace vask::python {

namespace {

std::string Utf8(tstring_view text) { return ToUtf8Lossy(text); }

// What loads() names in the programs' texts, which always name a file.
constexpr const tchar* kBytesName = TX("<bytes>");

Refusal OpenRefusal(OpenFailure failure, const tstring& path) {
  return {Utf8(ViewerRefusalText(failure, path.c_str())), Utf8(OpenFailureInEnglish(failure))};
}

// The folder of a native path, for the words of a failed write.
std::string FolderOf(const std::string& path) {
  // "a/b.spr" gives "a", "/b.spr" gives "/" and a bare "b.spr" gives ".".
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Refusal WriteRefusal(const FileResult& result, const std::string& nativePath) {
  return {Utf8(WriteErrorText(result.error)), FileErrorMessage(result, FolderOf(nativePath))};
}

// A canvas-sized picture in the form the import of a PNG decodes to.
pictures::PngPicture AsPng(const Picture& p) {
  pictures::PngPicture png;
  png.width = p.width;
  png.height = p.height;
  // Both forms leave here with four bytes a pixel, so this flag alone still tells real alpha from
  // the 255 filled in below.
  png.hasAlpha = p.channels == 4;
  if (p.channels == 4) {
    png.rgba = p.pixels;
    return png;
  }
  // Widened before multiplying so that a large picture cannot overflow int. Pixel 2 of an RGB
  // picture, for example, is read from bytes 6 to 8, written to 8 to 10, and gets its alpha at 11.
  const std::size_t n = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
  png.rgba.resize(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    std::memcpy(png.rgba.data() + 4 * i, p.pixels.data() + 3 * i, 3);
    png.rgba[4 * i + 3] = 255;
  }
  return png;
}

}  // namespace

// Defined here, where the editor headers are included, because destroying editor_ needs the
// complete EditorState type.
ScriptContainer::ScriptContainer() = default;
ScriptContainer::~ScriptContainer() = default;

// Takes no lock, since Open and Load call it before anyone else can reach the object. The kind,
// size and frame count are set nowhere else, which is why their getters can read them without
// locking.
void ScriptContainer::Adopt(std::vector<std::uint8_t>& probe, const ProbeResult& r, SpriteKind kind,
                            const tstring& pathText) {
  CommitProbe(file_, probe, r, kind);
  kind_ = kind;
  width_ = r.header.width;
  height_ = r.header.height;
  frameCount_ = r.header.frameCount;
  pathText_ = pathText;
}

Refusal ScriptContainer::Open(const std::string& nativePath, std::optional<SpriteKind> kind,
                              std::unique_ptr<ScriptContainer>& out) {
  tstring path;
  // Without a converted path there is no name to put into OpenRefusal's text, so both halves carry
  // the same message.
  if (!FromNativePath(nativePath, path))
    return {FileErrorMessage(FileError::badPathName, {}), FileErrorMessage(FileError::badPathName, {})};
  SpriteKind k = SpriteKind::spr;
  if (kind)
    k = *kind;
  else if (!KindFromExtension(path.c_str(), k))
    return OpenRefusal(OpenFailure::extension, path);
  auto c = std::make_unique<ScriptContainer>();
  std::vector<std::uint8_t> probe;
  FileError error = FileError::none;
  InputFile file = InputFile::Open(path.c_str(), &error);
  const ProbeResult r = file.IsOpen() ? ProbeOpenFileSized(file, k, kViewerFrameLimit, probe)
                                      : ProbeFailure(OpenFailureFor(error), error);
  if (r.failure != OpenFailure::none) return OpenRefusal(r.failure, path);
  // Taken from the handle that was just probed, so it describes the file actually read and not one
  // put at that path later. If it fails the open still succeeds, and Save then has no state to
  // compare with.
  c->identityKnown_ = file.Info(c->identity_);
  file.Close();
  c->Adopt(probe, r, k, path);
  c->path_ = nativePath;
  out = std::move(c);
  return {};
}

Refusal ScriptContainer::Load(std::span<const std::uint8_t> bytes, SpriteKind kind,
                              std::unique_ptr<ScriptContainer>& out) {
  // Tested before the copy below, so oversized input is refused without being duplicated.
  if (bytes.size() > kMaxFileSize) return OpenRefusal(OpenFailure::tooLarge, kBytesName);
  std::vector<std::uint8_t> probe(bytes.begin(), bytes.end());
  const ProbeResult r = ProbeContainerBytes(kind, probe, kViewerFrameLimit);
  if (r.failure != OpenFailure::none) return OpenRefusal(r.failure, kBytesName);
  auto c = std::make_unique<ScriptContainer>();
  c->Adopt(probe, r, kind, kBytesName);
  out = std::move(c);
  return {};
}

std::uint32_t ScriptContainer::Length() const {
  const std::shared_lock hold(lock_);
  // Not file_.bytes.size(): the first Replace enlarges that block to kContainerBufferSize,
  // whatever the container's length.
  return file_.length;
}

bool ScriptContainer::Modified() const {
  const std::shared_lock hold(lock_);
  return modified_;
}

std::optional<std::string> ScriptContainer::NativePath() const {
  const std::shared_lock hold(lock_);
  return path_;
}

FrameEntry ScriptContainer::Entry(int frame) const {
  const std::shared_lock hold(lock_);
  FrameEntry e;
  // A frame ends where the next begins, so the table needs one entry more than there are frames.
  e.start = file_.frameIndex[static_cast<std::size_t>(frame)];
  e.end = file_.frameIndex[static_cast<std::size_t>(frame) + 1];
  if (kind_ == SpriteKind::eft) {
    const EftLayers layers = CutEftLayers(FrameBytes(file_, frame));
    for (int i = 0; i < layers.count; ++i)
      e.layerWords[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(layers.layer[i].words);
  }
  return e;
}

std::vector<std::uint8_t> ScriptContainer::FrameData(int frame) const {
  const std::shared_lock hold(lock_);
  const std::span<const std::uint8_t> bytes = FrameBytes(file_, frame);
  // Copied while the lock is held, because a later Replace may move or overwrite the bytes this
  // span views.
  return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> ScriptContainer::Bytes() const {
  const std::shared_lock hold(lock_);
  const std::span<const std::uint8_t> bytes = file_.Data();
  return {bytes.begin(), bytes.end()};
}

Refusal ScriptContainer::Draw(int frame, const DrawRequest& request, Drawing& out) const {
  const std::shared_lock hold(lock_);
  // Open and Load admit up to kViewerFrameLimit frames, so the editor's own limit has to be
  // applied here, and only to editor renders.
  if (request.editor && frameCount_ > kEditorFrameLimit)
    return {Utf8(EditorRefusalText(OpenFailure::badFrameCount, pathText_.c_str())),
            "Vaskmend opens containers of at most " + std::to_string(kEditorFrameLimit) + " frames; this one has " +
                std::to_string(frameCount_) + "."};
  ViewState view;
  view.colouringIndex = request.scheme;
  view.maskOn = request.mask ? 1 : 0;
  view.translucentOn = request.opaque ? 0 : 1;
  const DrawMode mode =
      request.editor ? EditorDrawMode(kind_, view, request.phase) : ViewerDrawMode(kind_, view, request.phase);
  const CanvasGeometry g = MakeCanvasGeometry(width_, height_);
  const std::span<const std::uint8_t> whole = FrameBytes(file_, frame);
  const auto canvasBytes = static_cast<std::size_t>(g.imageBytes);
  out.geometry = g;
  out.count = request.layers ? kEftLayers : 1;
  // RGBA rows have no padding, while the canvas size comes from the geometry. A 64 x 64 RGBA
  // picture takes 16384 bytes, so eight layers take 131072 and layer 3 starts at byte 49152.
  out.pictureBytes =
      request.rgba ? 4 * static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height) : canvasBytes;
  out.bytes = TakeBuffer(out.pictureBytes * static_cast<std::size_t>(out.count));
  // The canvas an RGBA picture is taken from; an RGB render draws in place.
  std::unique_ptr<Buffer> canvas = request.rgba ? TakeBuffer(canvasBytes) : nullptr;
  Buffer rows;
  // frameBytes views this vector after the block that fills it has ended, so it has to live
  // outside that block.
  std::vector<std::uint8_t> single;
  for (int i = 0; i < out.count; ++i) {
    std::span<const std::uint8_t> frameBytes = whole;
    if (request.layers) {
      single = pictures::SingleLayerFrame(whole, i);
      frameBytes = single;
    }
    std::uint8_t* picture = out.bytes->data() + static_cast<std::size_t>(i) * out.pictureBytes;
    if (!request.rgba) {
      DrawFrame(std::span(picture, canvasBytes), g, frameBytes, mode);
      continue;
    }
    DrawFrame(*canvas, g, frameBytes, mode);
    // One picture takes its rows straight into the array's buffer.
    if (out.count == 1) {
      pictures::PictureRows(*canvas, g, frameBytes, mode, true, *out.bytes);
    } else {
      // out.bytes already holds the earlier layers, so the rows go to a scratch buffer first and
      // are then copied into this layer's slot. The smaller of the two sizes keeps the copy inside
      // both.
      pictures::PictureRows(*canvas, g, frameBytes, mode, true, rows);
      std::memcpy(picture, rows.data(), std::min(rows.size(), out.pictureBytes));
    }
  }
  GiveBackBuffer(std::move(canvas));
  return {};
}

Refusal ScriptContainer::PictureFits(int width, int height) const {
  const std::shared_lock hold(lock_);
  return SizeRefusal(width, height);
}

// Kept apart from PictureFits because the mutex is not recursive: Replace already holds it and
// must not lock it again.
Refusal ScriptContainer::SizeRefusal(int width, int height) const {
  if (width == width_ && height == height_) return {};
  BitmapCheck mismatch;
  mismatch.fault = BitmapFault::sizeMismatch;
  mismatch.width = width;
  mismatch.height = height;
  return {Utf8(BitmapRefusalText(mismatch, pathText_.c_str(), width_, height_)),
          "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels, the canvas " +
              std::to_string(width_) + " x " + std::to_string(height_)};
}

Refusal ScriptContainer::Replace(int frame, const Picture& picture, std::int32_t transparent,
                                 pictures::ImportDiff& report) {
  const std::unique_lock hold(lock_);
  // Tested before anything is set up, so a picture of the wrong size leaves the container as it
  // was.
  if (Refusal r = SizeRefusal(picture.width, picture.height); r.Refused()) return r;
  if (!editor_) {
    // As vask import holds a container: its block at the full size frames
    // may grow it to, and the runs' block the encoder writes into.
    file_.bytes.resize(kContainerBufferSize);
    // Must follow the resize, which may move the block whose address is passed here.
    BuildFrameRecords(file_.bytes.data(), file_.frameIndex, frameCount_, file_.frameRecords);
    editor_ = std::make_unique<EditorState>();
    editor_->encoded.runs.resize(kRunsBufferSize);
    differ_ = std::make_unique<pictures::ImportDiffer>();
  }
  const CanvasGeometry g = MakeCanvasGeometry(width_, height_);
  // The pixels take the route of an imported PNG: keyed by alpha or by the transparent colour,
  // turned into 24-bit BMP rows with a key colour, then encoded into runs.
  const pictures::ImportPicture keyed = pictures::PictureFromPng(AsPng(picture), transparent);
  std::uint32_t key = 0;
  const std::vector<std::uint8_t> rows = pictures::KeyedBmpRows(keyed, key);
  NullUi ui;
  EncodeBitmap(*editor_, ui, rows, static_cast<std::int32_t>(key), width_, height_, 24);
  const std::span<const std::uint8_t> current = FrameBytes(file_, frame);
  // Saved before the splice, since current only views the container's bytes and the report needs
  // the frame as it was.
  const std::vector<std::uint8_t> replaced(current.begin(), current.end());
  const std::span<const std::uint8_t> encoded = EncodedRuns(editor_->encoded);
  const SpliceResult spliced = SpliceFrame(file_, frame, encoded);
  if (spliced == SpliceResult::tooLong)
    return {Utf8(kSpliceTooLongText),
            "the container would grow past " + std::to_string(kContainerBufferSize) + " bytes"};
  if (spliced != SpliceResult::done)
    return {"the frame table does not fit the container", "the frame table does not fit the container"};
  report = differ_->Diff(replaced, encoded, g, keyed, transparent);
  modified_ = true;
  return {};
}

Refusal ScriptContainer::Save(const std::optional<std::string>& nativePath, bool force, int waitMilliseconds) {
  // NativePath locks and unlocks by itself, so it has to be called before the exclusive lock below
  // is taken.
  const std::string native = nativePath ? *nativePath : NativePath().value_or(std::string());
  tstring target;
  if (!FromNativePath(native, target)) return WriteRefusal(FileError::badPathName, native);
  // Held without sharing until the new file is in place, as vask import
  // holds its container: no other of our programs reads it half replaced.
  // Waited for before the container is taken, so its renders go on meanwhile.
  FileError openError = FileError::none;
  InputFile held = InputFile::Open(target.c_str(), &openError, waitMilliseconds);
  // Only a sharing violation ends the save here. Other failures, such as a target that does not
  // exist yet, go on to the writer without a held file.
  if (!held.IsOpen() && openError == FileError::sharingViolation) return WriteRefusal(openError, native);
  const std::unique_lock hold(lock_);
  // The comparison applies only when saving over the path the container already has, byte for byte
  // the same; saving elsewhere skips it.
  if (!force && held.IsOpen() && identityKnown_ && path_ && native == *path_) {
    FileInfo now;
    if (held.Info(now) && !now.SameState(identity_))
      return {native + " has changed on disk since it was read; save(force=True) overwrites it",
              "the file has changed on disk since it was read"};
  }
  WriteOptions options;
  options.held = held.IsOpen() ? &held : nullptr;
  const FileResult result = WriteFileAtomic(target.c_str(), file_.Data(), options);
  // Returning before the fields below change keeps modified_ and the old path, so the save can be
  // tried again.
  if (!result.Ok()) return WriteRefusal(result, native);
  held.Close();
  path_ = native;
  pathText_ = target;
  // Read afresh because the file at the path is now the new one. With the old identity, the next
  // Save there would take our own write for a change by someone else and refuse it.
  identityKnown_ = PathInfo(target.c_str(), true, identity_) == FileError::none;
  modified_ = false;
  return {};
}

std::vector<Problem> ScriptContainer::Check() const {
  const std::shared_lock hold(lock_);
  return CheckContainerBytes(kind_, file_.Data());
}

}  // namespace vask::python
