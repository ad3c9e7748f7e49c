"""Renders: every mode the pixels vask render and vask export write, eft
layers, the arguments, and arrays that stay the caller's."""
import threading

import numpy as np
import pytest

from conftest import SAMPLES, bmp_pixels, containers, png_pixels, refusal_text, run_vask, vask

SPR_GRA_MODES = [{}, {"scheme": 2}, {"mask": True}, {"phase": 1}, {"editor": True},
                 {"editor": True, "scheme": 3, "phase": 1}]
EFT_MODES = [{}, {"opaque": True}, {"mask": True}, {"phase": 1}, {"mask": True, "opaque": True}]


def render_options(mode):
    out = []
    for key, value in mode.items():
        if value is True:
            out.append("--" + key)
        else:
            out += ["--" + key, str(value)]
    return out


@pytest.mark.parametrize("name", ["hero.gra", "slime.spr", "spark.eft"])
def test_every_mode_is_vask_renders_bmp(name, tmp_path):
    c = vask.open(SAMPLES / name)
    for mode in EFT_MODES if c.kind == "eft" else SPR_GRA_MODES:
        for f in c.frames:
            out = tmp_path / "out.bmp"
            run_vask("render", SAMPLES / name, "--frame", f.index + 1, *render_options(mode), "-o", out)
            picture = c.render(f.index, **mode)
            assert picture.shape == (c.height, c.width, 3) and picture.dtype == np.uint8
            assert np.array_equal(picture, bmp_pixels(out)), (name, f.index, mode)
            assert np.array_equal(f.render(**mode), picture)


def test_all_124_frames_are_vask_exports(big_gra, tmp_path):
    c = vask.open(big_gra)
    assert len(c) == 124
    run_vask("export", big_gra, "--scheme", 2, "-o", tmp_path / "bmp")
    run_vask("export", big_gra, "--scheme", 2, "--format", "png", "--alpha", "-o", tmp_path / "png")
    for f in c.frames:
        assert np.array_equal(f.render(scheme=2), bmp_pixels(tmp_path / "bmp" / ("big_%02d.bmp" % (f.index + 1))))
        assert np.array_equal(f.render_rgba(scheme=2), png_pixels(tmp_path / "png" / ("big_%02d.png" % (f.index + 1))))
    # Vaskmend opens 49 frames at most, and says so.
    with pytest.raises(vask.Refused) as e:
        c.render(0, editor=True)
    assert str(e.value) == refusal_text("render", big_gra, "--editor", "-o", tmp_path / "x.bmp")
    assert "49" in e.value.cause


@pytest.mark.parametrize("name,options", [
    ("hero.gra", []), ("hero.gra", ["--scheme", "2"]), ("hero.gra", ["--mask"]), ("slime.spr", []),
    ("spark.eft", []), ("spark.eft", ["--opaque"]), ("spark.eft", ["--mask"])])
def test_rgba_is_the_png_export_with_alpha(name, options, tmp_path):
    c = vask.open(SAMPLES / name)
    run_vask("export", SAMPLES / name, "--format", "png", "--alpha", *options, "-o", tmp_path)
    mode = {"scheme": int(options[1])} if options[:1] == ["--scheme"] else {o[2:]: True for o in options}
    stem = name.split(".")[0]
    for f in c.frames:
        picture = f.render_rgba(**mode)
        assert picture.shape == (c.height, c.width, 4)
        assert np.array_equal(picture, png_pixels(tmp_path / ("%s_%02d.png" % (stem, f.index + 1)))), (f.index, mode)


def test_eft_layers_are_vask_exports_layers(tmp_path):
    path = SAMPLES / "spark.eft"
    c = vask.open(path)
    run_vask("export", path, "--layers", "-o", tmp_path / "bmp")
    run_vask("export", path, "--layers", "--format", "png", "--alpha", "-o", tmp_path / "png")
    for f in c.frames:
        rgb, rgba = f.render(layers=True), f.render_rgba(layers=True)
        assert rgb.shape == (8, c.height, c.width, 3) and rgba.shape == (8, c.height, c.width, 4)
        for layer in range(8):
            name = "spark_%02d_layer%d" % (f.index + 1, layer)
            assert np.array_equal(rgb[layer], bmp_pixels(tmp_path / "bmp" / (name + ".bmp"))), name
            assert np.array_equal(rgba[layer], png_pixels(tmp_path / "png" / (name + ".png"))), name


@pytest.mark.parametrize("name,call,error", [
    ("hero.gra", lambda c: c.render(8), IndexError),
    ("hero.gra", lambda c: c.render(-9), IndexError),
    ("hero.gra", lambda c: c.render(0, scheme=41), ValueError),
    ("hero.gra", lambda c: c.render(0, scheme=-1), ValueError),
    ("hero.gra", lambda c: c.render_rgba(0, phase=2), ValueError),
    ("hero.gra", lambda c: c.render(0, layers=True), ValueError),
    ("spark.eft", lambda c: c.render(0, editor=True), ValueError),
    ("hero.gra", lambda c: c.render("1"), TypeError),
])
def test_arguments_out_of_range(name, call, error):
    with pytest.raises(error):
        call(vask.open(SAMPLES / name))


def test_negative_frames_count_from_the_end():
    c = vask.open(SAMPLES / "hero.gra")
    assert np.array_equal(c.render(-1), c.render(len(c) - 1))


def test_arrays_stay_the_callers(big_gra):
    c = vask.open(big_gra)
    # A render's buffer is drawn into again only once its array is gone:
    # every array kept must still hold its own frame after all the others.
    kept = [f.render() for f in c.frames]
    for f, picture in zip(c.frames, kept):
        assert np.array_equal(picture, np.ascontiguousarray(f.render())), f.index
    # An array is writable and a view of nothing else the module holds.
    first = c.render(0)
    first[:] = 7
    assert not np.array_equal(c.render(0), first)
    for picture in (c.render(1), c.render_rgba(1), c.render(1, phase=1)):
        assert picture.base is not None and picture.flags.writeable
    dropped = c.render_rgba(3)
    del dropped
    assert np.array_equal(c.render_rgba(3), c.render_rgba(3))


def test_threads_render_what_one_thread_renders(big_gra):
    c = vask.open(big_gra)
    expected = [np.ascontiguousarray(f.render(scheme=4)) for f in c.frames]
    wrong = []

    def work(offset):
        for i in range(offset, offset + 3 * len(c), 3):
            f = c.frames[i % len(c)]
            if not np.array_equal(f.render(scheme=4), expected[f.index]):
                wrong.append(f.index)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert wrong == []


def test_a_broken_record_stops_the_frame_as_the_viewer_stops(tmp_path):
    # The second run claims more pixels than the frame holds; the viewer
    # draws the first and stops there (vask check names it).
    frame = containers.run(1, 1, [0xF800] * 3) + containers.run(0, 2, [0x07E0] * 2, count=40)
    path = tmp_path / "cut.spr"
    path.write_bytes(containers.spr(8, 4, [frame]))
    run_vask("render", path, "-o", tmp_path / "cut.bmp")
    assert np.array_equal(vask.open(path).render(0), bmp_pixels(tmp_path / "cut.bmp"))
