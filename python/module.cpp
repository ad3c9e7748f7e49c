// The Python module `vask`: ScriptContainer's results as Python objects,
// numpy arrays and exceptions. Arguments are checked here, before the
// interpreter's lock is let go for the work itself.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/colouring.h"
#include "docstrings.h"
#include "platform/textconv.h"
#include "python/script_container.h"

namespace py = pybind11;

namespace vask::python {

namespace {

using Shared = std::shared_ptr<ScriptContainer>;

// vask.Refused, made when the module is imported; never freed, as the
// module is not.
PyObject* refusedType = nullptr;

// Every call that takes a container's lock is made without the
// interpreter's: a thread that waits for a container another thread is
// replacing or saving then holds up no thread that does not use it.
template <typename Call>
auto Unlocked(Call call) {
  const py::gil_scoped_release unlocked;
  return call();
}

std::optional<std::string> PathOf(const ScriptContainer& c) {
  return Unlocked([&] { return c.NativePath(); });
}

FrameEntry EntryOf(const ScriptContainer& c, int frame) {
  return Unlocked([&] { return c.Entry(frame); });
}

// The path as Python shows it: the file system's bytes decoded as os.fsdecode
// does, so that a name which is no text still comes back as it was given.
py::object PathObject(const std::optional<std::string>& native) {
  if (!native) return py::none();
  return py::module_::import("os").attr("fsdecode")(py::bytes(*native));
}

[[noreturn]] void Raise(const Refusal& r, const std::optional<std::string>& native) {
  py::object error = py::reinterpret_borrow<py::object>(refusedType)(r.message.empty() ? r.cause : r.message);
  error.attr("cause") = r.cause;
  error.attr("path") = PathObject(native);
  PyErr_SetObject(refusedType, error.ptr());
  throw py::error_already_set();
}

// A path argument (str, bytes or os.PathLike) as the file system's bytes.
std::string NativePath(const py::object& path) {
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

SpriteKind KindOf(const std::string& name) {
  for (const SpriteKind kind : {SpriteKind::spr, SpriteKind::gra, SpriteKind::eft})
    if (name == KindName(kind)) return kind;
  throw py::value_error("kind must be \"spr\", \"gra\" or \"eft\", not \"" + name + "\"");
}

// A frame number as a sequence takes it: from 0, negative from the end.
int FramePosition(const ScriptContainer& c, int frame) {
  const int n = c.FrameCount();
  const int i = frame < 0 ? frame + n : frame;
  if (i < 0 || i >= n)
    throw py::index_error("frame " + std::to_string(frame) + " out of range: the container has " + std::to_string(n) +
                          " frames (0 to " + std::to_string(n - 1) + ")");
  return i;
}

Shared Open(const py::object& path, const std::optional<std::string>& kind) {
  const std::string native = NativePath(path);
  std::optional<SpriteKind> k;
  if (kind) k = KindOf(*kind);
  std::unique_ptr<ScriptContainer> c;
  Refusal r;
  {
    const py::gil_scoped_release unlocked;
    r = ScriptContainer::Open(native, k, c);
  }
  if (r.Refused()) Raise(r, native);
  return c;
}

Shared Loads(const py::buffer& data, const std::string& kind) {
  const SpriteKind k = KindOf(kind);
  const py::buffer_info info = data.request();
  if (info.itemsize != 1 || info.ndim != 1 || info.strides[0] != 1)
    throw py::type_error("loads() takes bytes (or another contiguous buffer of bytes)");
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(info.ptr),
                                            static_cast<std::size_t>(info.size));
  std::unique_ptr<ScriptContainer> c;
  const Refusal r = ScriptContainer::Load(bytes, k, c);
  if (r.Refused()) Raise(r, std::nullopt);
  return c;
}

// An array over a drawing's buffer, which it owns: the buffer goes back for
// the next render when the array goes.
py::array ArrayOf(Drawing d, bool rgba) {
  const CanvasGeometry& g = d.geometry;
  const auto h = static_cast<py::ssize_t>(g.height), w = static_cast<py::ssize_t>(g.width);
  std::vector<py::ssize_t> shape, strides;
  const std::uint8_t* first = d.bytes->data();
  if (rgba) {
    shape = {h, w, 4};
    strides = {4 * w, 4, 1};
  } else {
    // The canvas is the BMP's: rows bottom-up, pixels blue, green, red. The
    // view starts at the top row's red byte and walks back through both.
    const auto stride = static_cast<py::ssize_t>(g.rowStride);
    shape = {h, w, 3};
    strides = {-stride, 3, -1};
    first += static_cast<std::size_t>((h - 1) * stride + 2);
  }
  if (d.count > 1) {
    shape.insert(shape.begin(), d.count);
    strides.insert(strides.begin(), static_cast<py::ssize_t>(d.pictureBytes));
  }
  Buffer* owned = d.bytes.release();
  const py::capsule owner(owned, [](void* p) { GiveBackBuffer(std::unique_ptr<Buffer>(static_cast<Buffer*>(p))); });
  return py::array(py::dtype::of<std::uint8_t>(), shape, strides, first, owner);
}

py::array Render(const ScriptContainer& c, int frame, int scheme, bool mask, bool opaque, int phase, bool editor,
                 bool layers, bool rgba) {
  const int index = FramePosition(c, frame);
  if (scheme < 0 || scheme >= kSchemeTotal) throw py::value_error("scheme takes 0 to 40");
  if (phase != 0 && phase != 1) throw py::value_error("phase takes 0 or 1");
  if (editor && c.Kind() == SpriteKind::eft) throw py::value_error("the editor does not open eft containers");
  if (layers && c.Kind() != SpriteKind::eft) throw py::value_error("layers needs an eft container");
  DrawRequest request;
  request.scheme = scheme;
  request.mask = mask;
  request.opaque = opaque;
  request.phase = phase;
  request.editor = editor;
  request.layers = layers;
  request.rgba = rgba;
  Drawing d;
  Refusal r;
  {
    const py::gil_scoped_release unlocked;
    r = c.Draw(index, request, d);
  }
  if (r.Refused()) Raise(r, PathOf(c));
  return ArrayOf(std::move(d), rgba);
}

py::dict Report(int frame, const pictures::ImportDiff& d) {
  py::list merged;
  for (const pictures::MergedGroup& g : d.examples) {
    py::dict m;
    m["packed"] = g.packed;
    m["colours"] = g.colours;
    m["total"] = g.total;
    merged.append(m);
  }
  py::dict out;
  out["frame"] = frame;
  out["pixels"] = d.pixels;
  out["changed"] = d.changed;
  out["transparent"] = d.transparent;
  out["merged_colours"] = d.mergedColours;
  out["merged_values"] = d.mergedValues;
  out["merged"] = merged;
  out["collisions"] = d.collisions;
  out["first_collision"] =
      d.collisions > 0 ? py::object(py::make_tuple(d.firstCollisionX, d.firstCollisionY)) : py::object(py::none());
  return out;
}

py::dict Replace(ScriptContainer& c, int frame, const py::object& picture, const std::optional<std::int64_t>& key) {
  if (c.Kind() == SpriteKind::eft) throw py::value_error("Vaskmend edits spr and gra containers; this one is eft");
  const int index = FramePosition(c, frame);
  if (!py::isinstance<py::array>(picture)) throw py::type_error("picture must be a numpy array of uint8");
  const auto array = py::reinterpret_borrow<py::array>(picture);
  if (!array.dtype().is(py::dtype::of<std::uint8_t>()))
    throw py::type_error("picture must be an array of uint8, not " + py::str(array.dtype()).cast<std::string>());
  if (array.ndim() != 3 || (array.shape(2) != 3 && array.shape(2) != 4))
    throw py::value_error("picture must be (height, width, 3) RGB or (height, width, 4) RGBA");
  if (key && (*key < 0 || *key > 0xFFFFFF)) throw py::value_error("transparent takes 0xRRGGBB (0 to 0xFFFFFF) or None");
  const py::ssize_t h = array.shape(0), w = array.shape(1);
  // Refused before anything is copied, however large the picture.
  const auto side = [](py::ssize_t v) { return static_cast<int>(std::min<py::ssize_t>(v, kMaxCanvasWidth + 1)); };
  if (const Refusal r = Unlocked([&] { return c.PictureFits(side(w), side(h)); }); r.Refused()) Raise(r, PathOf(c));
  Picture p;
  p.width = static_cast<int>(w);
  p.height = static_cast<int>(h);
  p.channels = static_cast<int>(array.shape(2));
  const auto rows = py::array_t<std::uint8_t, py::array::c_style>::ensure(array);
  p.pixels.assign(rows.data(), rows.data() + rows.size());
  pictures::ImportDiff d;
  Refusal r;
  {
    const py::gil_scoped_release unlocked;
    r = c.Replace(index, p, key ? static_cast<std::int32_t>(*key) : -1, d);
  }
  if (r.Refused()) Raise(r, PathOf(c));
  return Report(index, d);
}

void Save(ScriptContainer& c, const py::object& path, bool force, double wait) {
  std::optional<std::string> native = PathOf(c);
  if (!path.is_none()) native = NativePath(path);
  if (!native) throw py::value_error("the container came from bytes and has no path: give save() one");
  if (!(wait >= 0 && wait <= 3600)) throw py::value_error("wait takes 0 to 3600 seconds");
  Refusal r;
  {
    const py::gil_scoped_release unlocked;
    r = c.Save(native, force, static_cast<int>(wait * 1000));
  }
  if (r.Refused()) Raise(r, native);
}

py::object OrNone(bool present, std::int64_t value) { return present ? py::object(py::int_(value)) : py::none(); }

py::list Check(const ScriptContainer& c) {
  std::vector<Problem> problems;
  {
    const py::gil_scoped_release unlocked;
    problems = c.Check();
  }
  py::list out;
  for (const Problem& p : problems) {
    py::dict d;
    d["code"] = ProblemCodeName(p);
    d["level"] = p.warning ? "warning" : "error";
    d["frame"] = OrNone(p.frame > 0, p.frame);
    d["layer"] = OrNone(p.layer >= 0, p.layer);
    d["byte"] = OrNone(p.byte >= 0, p.byte);
    d["message"] = p.message;
    out.append(d);
  }
  return out;
}

py::dict EntryDict(const ScriptContainer& c, int index) {
  const FrameEntry e = EntryOf(c, index);
  py::dict d;
  d["frame"] = index + 1;
  d["start"] = e.start;
  d["end"] = e.end;
  d["words"] = (e.end - e.start) / 2;
  if (c.Kind() == SpriteKind::eft)
    d["layers"] = py::cast(std::vector<std::uint32_t>(e.layerWords.begin(), e.layerWords.end()));
  return d;
}

py::list FrameTable(const ScriptContainer& c) {
  py::list out;
  for (int i = 0; i < c.FrameCount(); ++i) out.append(EntryDict(c, i));
  return out;
}

py::bytes AsBytes(const std::vector<std::uint8_t>& v) { return {reinterpret_cast<const char*>(v.data()), v.size()}; }

std::string Describe(const ScriptContainer& c) {
  const std::optional<std::string> native = PathOf(c);
  std::string text = "<vask.Container " + std::string(KindName(c.Kind())) + ", " + std::to_string(c.FrameCount()) +
                     " frames of " + std::to_string(c.Width()) + " x " + std::to_string(c.Height());
  if (native) text += ", " + py::repr(PathObject(native)).cast<std::string>();
  return text + ">";
}

// A frame: its container and its place, read anew each time, so that it
// follows the container through replacements.
struct Frame {
  Shared container;
  int index = 0;
};

struct Frames {
  Shared container;
};

}  // namespace

}  // namespace vask::python

PYBIND11_MODULE(vask, m) {
  using namespace vask;
  using namespace vask::python;
  namespace doc = vask::python::doc;
  m.doc() = doc::module;
  m.attr("__version__") = VASK_VERSION;

  refusedType = PyErr_NewExceptionWithDoc("vask.Refused", doc::Refused, PyExc_Exception, nullptr);
  if (refusedType == nullptr) throw py::error_already_set();
  py::object refused = py::reinterpret_borrow<py::object>(refusedType);
  refused.attr("cause") = "";
  refused.attr("path") = py::none();
  m.attr("Refused") = refused;

  py::class_<ScriptContainer, Shared> container(m, "Container", doc::Container);
  py::class_<Frames> frames(m, "Frames", doc::Frames);
  py::class_<Frame> frame(m, "Frame", doc::Frame);

  m.def("open", &Open, py::arg("path"), py::arg("kind") = py::none(), doc::open);
  m.def("loads", &Loads, py::arg("data"), py::arg("kind"), doc::loads);
  m.def(
      "schemes",
      [] {
        std::vector<std::string> names;
        for (const tchar* name : kSchemeNames) names.push_back(ToUtf8Lossy(name));
        return names;
      },
      doc::schemes);

  container
      .def_property_readonly(
          "kind", [](const ScriptContainer& c) { return KindName(c.Kind()); }, doc::Container_kind)
      .def_property_readonly(
          "path", [](const ScriptContainer& c) { return PathObject(PathOf(c)); }, doc::Container_path)
      .def_property_readonly("width", &ScriptContainer::Width, doc::Container_width)
      .def_property_readonly("height", &ScriptContainer::Height, doc::Container_height)
      .def_property_readonly(
          "length", [](const ScriptContainer& c) { return Unlocked([&] { return c.Length(); }); },
          doc::Container_length)
      .def_property_readonly(
          "modified", [](const ScriptContainer& c) { return Unlocked([&] { return c.Modified(); }); },
          doc::Container_modified)
      .def_property_readonly(
          "frames", [](const Shared& c) { return Frames{c}; }, doc::Container_frames)
      .def_property_readonly("frame_table", &FrameTable, doc::Container_frame_table)
      .def("__len__", &ScriptContainer::FrameCount, doc::Container_len)
      .def(
          "render",
          [](const ScriptContainer& c, int f, int scheme, bool mask, bool opaque, int phase, bool editor, bool layers) {
            return Render(c, f, scheme, mask, opaque, phase, editor, layers, false);
          },
          py::arg("frame"), py::arg("scheme") = 0, py::arg("mask") = false, py::arg("opaque") = false,
          py::arg("phase") = 0, py::arg("editor") = false, py::arg("layers") = false, doc::Container_render)
      .def(
          "render_rgba",
          [](const ScriptContainer& c, int f, int scheme, bool mask, bool opaque, int phase, bool editor, bool layers) {
            return Render(c, f, scheme, mask, opaque, phase, editor, layers, true);
          },
          py::arg("frame"), py::arg("scheme") = 0, py::arg("mask") = false, py::arg("opaque") = false,
          py::arg("phase") = 0, py::arg("editor") = false, py::arg("layers") = false, doc::Container_render_rgba)
      .def("replace", &Replace, py::arg("frame"), py::arg("picture"), py::arg("transparent") = 0,
           doc::Container_replace)
      .def("save", &Save, py::arg("path") = py::none(), py::arg("force") = false, py::arg("wait") = 10.0,
           doc::Container_save)
      .def("check", &Check, doc::Container_check)
      .def(
          "tobytes", [](const ScriptContainer& c) { return AsBytes(Unlocked([&] { return c.Bytes(); })); },
          doc::Container_tobytes)
      .def("__repr__", &Describe);

  frames
      .def(
          "__len__", [](const Frames& f) { return f.container->FrameCount(); }, doc::Frames_len)
      .def("__getitem__",
           [](const Frames& f, int i) {
             return Frame{f.container, FramePosition(*f.container, i)};
           })
      .def("__getitem__",
           [](const Frames& f, const py::slice& s) {
             py::ssize_t start = 0, stop = 0, step = 0, length = 0;
             if (!s.compute(f.container->FrameCount(), &start, &stop, &step, &length)) throw py::error_already_set();
             std::vector<Frame> out;
             for (py::ssize_t k = 0; k < length; ++k) out.push_back({f.container, static_cast<int>(start + k * step)});
             return out;
           })
      .def(
          "__iter__",
          [](const Frames& f) {
            py::list all;
            for (int i = 0; i < f.container->FrameCount(); ++i) all.append(Frame{f.container, i});
            return py::iter(all);
          },
          doc::Frames_iter)
      .def("__repr__",
           [](const Frames& f) { return "<vask.Frames, " + std::to_string(f.container->FrameCount()) + " frames>"; });

  frame
      .def_property_readonly(
          "index", [](const Frame& f) { return f.index; }, doc::Frame_index)
      .def_property_readonly(
          "container", [](const Frame& f) { return f.container; }, doc::Frame_container)
      .def_property_readonly(
          "start", [](const Frame& f) { return EntryOf(*f.container, f.index).start; }, doc::Frame_start)
      .def_property_readonly(
          "end", [](const Frame& f) { return EntryOf(*f.container, f.index).end; }, doc::Frame_end)
      .def_property_readonly(
          "words",
          [](const Frame& f) {
            const FrameEntry e = EntryOf(*f.container, f.index);
            return (e.end - e.start) / 2;
          },
          doc::Frame_words)
      .def_property_readonly(
          "layers",
          [](const Frame& f) -> py::object {
            if (f.container->Kind() != SpriteKind::eft) return py::none();
            const FrameEntry e = EntryOf(*f.container, f.index);
            return py::tuple(py::cast(std::vector<std::uint32_t>(e.layerWords.begin(), e.layerWords.end())));
          },
          doc::Frame_layers)
      .def_property_readonly(
          "data", [](const Frame& f) { return AsBytes(Unlocked([&] { return f.container->FrameData(f.index); })); },
          doc::Frame_data)
      .def(
          "render",
          [](const Frame& f, int scheme, bool mask, bool opaque, int phase, bool editor, bool layers) {
            return Render(*f.container, f.index, scheme, mask, opaque, phase, editor, layers, false);
          },
          py::arg("scheme") = 0, py::arg("mask") = false, py::arg("opaque") = false, py::arg("phase") = 0,
          py::arg("editor") = false, py::arg("layers") = false, doc::Frame_render)
      .def(
          "render_rgba",
          [](const Frame& f, int scheme, bool mask, bool opaque, int phase, bool editor, bool layers) {
            return Render(*f.container, f.index, scheme, mask, opaque, phase, editor, layers, true);
          },
          py::arg("scheme") = 0, py::arg("mask") = false, py::arg("opaque") = false, py::arg("phase") = 0,
          py::arg("editor") = false, py::arg("layers") = false, doc::Frame_render_rgba)
      .def(
          "replace",
          [](const Frame& f, const py::object& picture, const std::optional<std::int64_t>& key) {
            return Replace(*f.container, f.index, picture, key);
          },
          py::arg("picture"), py::arg("transparent") = 0, doc::Frame_replace)
      .def("__repr__", [](const Frame& f) {
        const FrameEntry e = EntryOf(*f.container, f.index);
        return "<vask.Frame " + std::to_string(f.index) + ": bytes " + std::to_string(e.start) + "-" +
               std::to_string(e.end) + ">";
      });
}
