"""Replacing frames and saving: the container vask import writes, its
report, the refusals, and the writes' rules."""
import fcntl
import os

import numpy as np
import pytest
from PIL import Image

from conftest import SAMPLES, containers, refusal_text, run_vask, vask, vask_message


def background_line(d, pixels, key):
    """vask import's line for a keyed picture with nothing transparent that
    holds the viewer's background (202020, or 808080 of the blink's light
    phase), or none."""
    if key is None or d["transparent"] != 0 or pixels.shape[2] == 4:
        return ""
    best, count = 0, 0
    for grey in (0x20, 0x80):
        n = int(np.all(pixels == grey, axis=2).sum())
        if n > count:
            best, count = grey * 0x010101, n
    if count == 0:
        return ""
    return ("  background: nothing is transparent, but %d pixels are %06X, the background the viewer paints "
            "where no run draws; --transparent %06X makes them transparent\n" % (count, best, best))


def report_text(d, picture, key, pixels=None):
    """vask import's lines for the report `d` of the picture at `picture`
    (whose pixels, when given, may hold the viewer's background)."""
    out = "frame %d from %s: %d of %d pixels changed, %d transparent\n" % (
        d["frame"] + 1, picture, d["changed"], d["pixels"], d["transparent"])
    if d["merged_values"] == 0:
        out += "  merged by RGB565: none\n"
    else:
        groups = []
        for g in d["merged"]:
            more = "... " if g["total"] > len(g["colours"]) else ""
            groups.append("".join("%06X " % c for c in g["colours"]) + more + "-> %04X" % g["packed"])
        more = "; ..." if d["merged_values"] > len(d["merged"]) else ""
        out += "  merged by RGB565: %d colours into %d values (%s%s)\n" % (
            d["merged_colours"], d["merged_values"], "; ".join(groups), more)
    if key is None:
        out += "  key collisions: no key colour\n"
    elif d["collisions"] == 0:
        out += "  key collisions: none with %06X\n" % key
    else:
        out += "  key collisions: %d opaque pixels pack to the RGB565 value of %06X (first at x %d, y %d)\n" % (
            (d["collisions"], key) + d["first_collision"])
    return out + ("" if pixels is None else background_line(d, pixels, key))


def picture_from(c, frame, alpha=False):
    """Frame `frame` drawn, with pixels a round trip must keep apart or
    merge: a block of the key colour, colours RGB565 packs together, and a
    pixel that packs to black's value."""
    p = np.ascontiguousarray(c.render_rgba(frame) if alpha else c.render(frame))
    h, w = p.shape[:2]
    p[h // 4:h // 2, w // 4:w // 2, :3] = [0xFF, 0x00, 0xFF]
    p[0, :3, :3] = [[0x10, 0x20, 0x30], [0x11, 0x21, 0x31], [0x12, 0x22, 0x32]]
    p[1, 0, :3] = [0, 0, 1]
    if alpha:
        p[h - 3:, :, 3] = 0
        p[h - 4, :, 3] = np.arange(w) % 255 + 1  # any alpha but 0 is opaque
    return p


CASES = [
    ("hero.gra", [(3, False)], 0x000000, ".png"),
    ("hero.gra", [(3, False)], 0x000000, ".bmp"),
    ("hero.gra", [(1, False)], 0xFF00FF, ".png"),
    ("slime.spr", [(2, False)], None, ".png"),
    ("hero.gra", [(0, True), (7, True)], 0x000000, ".png"),
    ("big.gra", [(123, False), (60, True), (123, True)], 0xFF00FF, ".png"),
]


@pytest.mark.parametrize("name,replacements,key,extension", CASES)
def test_replace_and_save_is_vask_import(name, replacements, key, extension, work, big_gra):
    source = big_gra if name == "big.gra" else work / name
    c = vask.open(source)
    args, reports = [], ""
    for n, (frame, alpha) in enumerate(replacements):
        picture = picture_from(c, (frame + 2) % len(c), alpha)
        path = work / ("picture%d%s" % (n, extension))
        Image.fromarray(picture).save(path)
        args += ["--frame", frame + 1, path]
        report = c.replace(frame, picture, transparent=key)
        reports += report_text(report, path, key, picture)
    assert c.modified
    ours, theirs = work / "ours.gra", work / "theirs.gra"
    c.save(ours)
    transparent = ["--transparent", "none" if key is None else "%06x" % key]
    printed = run_vask("import", source, *args, *transparent, "-o", theirs).stdout.decode()
    assert ours.read_bytes() == theirs.read_bytes()
    assert c.tobytes() == ours.read_bytes() and not c.modified and c.path == str(ours)
    # The frame table follows: the frames read back are the pictures' runs.
    assert c.frame_table == vask.open(theirs).frame_table
    assert printed == reports + "wrote %s\n" % theirs


def test_frames_follow_a_replacement(work):
    c = vask.open(work / "hero.gra")
    third, fourth = c.frames[2], c.frames[3]
    before = fourth.start
    blank = np.zeros((c.height, c.width, 3), np.uint8)  # all keyed: one empty record
    report = third.replace(blank)
    assert report["transparent"] == c.width * c.height
    assert third.data == bytes(6) and third.words == 3
    assert fourth.start == third.end and fourth.start != before
    assert not c.render_rgba(2)[:, :, 3].any()


def test_refused_pictures_change_nothing(work, tmp_path):
    c = vask.open(work / "hero.gra")
    before = c.tobytes()
    wrong = np.zeros((c.height, c.width + 1, 3), np.uint8)
    Image.fromarray(wrong).save(tmp_path / "wrong.png")
    with pytest.raises(vask.Refused) as e:
        c.replace(0, wrong)
    assert str(e.value) == refusal_text("import", work / "hero.gra", "--frame", 1, tmp_path / "wrong.png",
                                        "-o", tmp_path / "out.gra")
    assert "65 x 80" in e.value.cause
    with pytest.raises(vask.Refused):
        c.replace(0, np.zeros((100000, 3, 3), np.uint8))
    for picture, key, error in [
        (wrong[:, :-1].astype(np.float32), 0, TypeError),
        ([[[0, 0, 0]]], 0, TypeError),
        (wrong[:, :-1, 0], 0, ValueError),
        (np.zeros((c.height, c.width, 2), np.uint8), 0, ValueError),
        (wrong[:, :-1], -1, ValueError),
        (wrong[:, :-1], 0x1000000, ValueError),
    ]:
        with pytest.raises(error):
            c.replace(0, picture, transparent=key)
    with pytest.raises(ValueError, match="eft"):
        vask.open(work / "spark.eft").replace(0, np.zeros((64, 64, 3), np.uint8))
    assert c.tobytes() == before and not c.modified


def test_a_container_that_would_grow_past_2_mib_is_refused(tmp_path):
    # A small frame and a filler that leave no room for a noisy full canvas.
    filler = containers.run(0, 0, [5] * 600) * 1650
    path = tmp_path / "full.spr"
    path.write_bytes(containers.spr(800, 600, [containers.run(0, 0, [1]), filler]))
    c = vask.open(path)
    before = c.tobytes()
    noise = np.random.default_rng(1).integers(1, 255, (600, 800, 3), dtype=np.uint8)
    with pytest.raises(vask.Refused) as e:
        c.replace(0, noise)
    assert "2097152" in str(e.value) and "2097152" in e.value.cause
    assert c.tobytes() == before and not c.modified


def test_save_replaces_the_file_as_vask_import_does(work):
    path = work / "hero.gra"
    os.chmod(path, 0o640)
    c = vask.open(path)
    c.replace(4, picture_from(c, 5))
    c.save()
    assert path.read_bytes() == c.tobytes() and os.stat(path).st_mode & 0o777 == 0o640
    assert sorted(p.name for p in work.iterdir()) == ["hero.gra", "slime.spr", "spark.eft"]  # no temporary, no .bak
    # Another program's change since the read is not overwritten unasked.
    other = vask.open(path)
    other.replace(4, picture_from(other, 6))
    c.replace(4, picture_from(c, 1))
    other.save()
    with pytest.raises(vask.Refused) as e:
        c.save()
    assert "changed" in e.value.cause and e.value.path == str(path)
    c.save(force=True)
    assert path.read_bytes() == c.tobytes()
    # A container from bytes has no path until it is given one.
    loaded = vask.loads(path.read_bytes(), "gra")
    with pytest.raises(ValueError):
        loaded.save()
    loaded.save(work / "copy.gra")
    assert loaded.path == str(work / "copy.gra") and (work / "copy.gra").read_bytes() == path.read_bytes()


def test_writes_that_fail_say_why_and_leave_the_target(work):
    c = vask.open(work / "hero.gra")
    missing = work / "missing" / "out.gra"
    with pytest.raises(vask.Refused) as e:
        c.save(missing)
    Image.fromarray(c.render(0)).save(work / "same.png")
    theirs = vask_message("import", work / "hero.gra", "--frame", 1, work / "same.png", "-o", missing)
    assert theirs == "vask: %s: cannot be written: %s\n%s" % (missing, e.value.cause, e.value)
    assert e.value.cause == "the folder %s does not exist" % missing.parent
    assert str(e.value) == "何らかの原因により、ファイルに書き込めませんでした。"
    (work / "folder.gra").mkdir()
    with pytest.raises(vask.Refused) as e:
        c.save(work / "folder.gra")
    assert str(e.value) == "ファイルに書き込めませんでした。\n通常のファイルではありません。"
    # A file another program holds is waited for, then refused.
    with open(work / "slime.spr", "rb") as holder:
        fcntl.flock(holder, fcntl.LOCK_EX)
        with pytest.raises(vask.Refused) as e:
            c.save(work / "slime.spr", wait=0)
        assert e.value.cause == "another program has the file open"
    assert (work / "slime.spr").read_bytes() == (SAMPLES / "slime.spr").read_bytes()
    assert sorted(p.name for p in work.iterdir()) == ["folder.gra", "hero.gra", "same.png", "slime.spr", "spark.eft"]
    with pytest.raises(ValueError):
        c.save(work / "x.gra", wait=-1)


def test_a_save_waiting_for_its_file_holds_up_nothing_else(work):
    import threading
    import time

    c = vask.open(work / "hero.gra")
    target = work / "slime.spr"
    failures = []

    def save():
        try:
            c.save(target, wait=30)
        except vask.Refused as error:
            failures.append(error)

    with open(target, "rb") as holder:
        fcntl.flock(holder, fcntl.LOCK_EX)
        saver = threading.Thread(target=save)
        saver.start()
        time.sleep(0.3)  # the save is waiting for the file by now
        # Renders and reads of the container go on, and so does Python.
        for f in c.frames:
            f.render()
        assert c.length and c.frames[3].start and not c.modified
        assert saver.is_alive()
    saver.join()
    assert failures == [] and target.read_bytes() == c.tobytes() and c.path == str(target)
