"""Opening and reading containers: what vask info shows, and the refusals
with the viewer's own texts."""
import fcntl
import os

import pytest

from conftest import SAMPLES, containers, info_json, refusal_text, vask


@pytest.mark.parametrize("name,kind", [("hero.gra", None), ("slime.spr", None), ("spark.eft", None), ("hero.gra", "spr")])
def test_header_and_frame_table_are_vask_info(name, kind):
    path = SAMPLES / name
    c = vask.open(path, kind) if kind else vask.open(str(path))
    info = info_json(path, *(["--kind", kind] if kind else []))
    assert (c.kind, c.width, c.height, c.length, len(c), len(c.frames)) == (
        info["kind"], info["width"], info["height"], info["length"], info["frames"], info["frames"])
    assert c.frame_table == info["frameList"]
    assert c.path == str(path) and not c.modified
    # Each frame tells the same, and its bytes are the container's.
    data = path.read_bytes()
    assert c.tobytes() == data
    for f, entry in zip(c.frames, info["frameList"]):
        assert (f.index + 1, f.start, f.end, f.words) == (entry["frame"], entry["start"], entry["end"], entry["words"])
        assert f.layers == (tuple(entry["layers"]) if "layers" in entry else None)
        assert f.data == data[f.start:f.end]


def test_frames_are_a_sequence():
    c = vask.open(SAMPLES / "hero.gra")
    frames = c.frames
    assert [f.index for f in frames] == list(range(len(c)))
    assert frames[-1].index == len(c) - 1
    assert [f.index for f in frames[1:6:2]] == [1, 3, 5]
    assert frames[0].container is c
    with pytest.raises(IndexError):
        frames[len(c)]
    with pytest.raises(IndexError):
        frames[-len(c) - 1]


def test_loads_reads_bytes_as_open_reads_the_file():
    data = (SAMPLES / "spark.eft").read_bytes()
    c = vask.loads(data, "eft")
    assert c.frame_table == vask.open(SAMPLES / "spark.eft").frame_table
    assert c.path is None
    assert vask.loads(bytearray(data), "eft").tobytes() == data
    assert vask.loads(memoryview(data), "eft").length == len(data)
    with pytest.raises(ValueError, match="kind"):
        vask.loads(data, "png")
    with pytest.raises(vask.Refused) as e:
        vask.loads(data[:20], "eft")
    assert "<bytes>" in str(e.value) and "damaged" in e.value.cause and e.value.path is None


def bad_files(folder):
    """Each file the viewer refuses, with a word of the English cause."""
    one = [containers.run(0, 0, [1, 2])]
    cases = {
        "notes.txt": (b"", "Only .spr, .gra and .eft"),
        "missing.gra": (None, "could not be read"),
        "folder.gra": ("dir", "not a file"),
        "signature.gra": (b"\x01" + containers.spr(4, 4, one)[1:], "not a container"),
        "none.spr": (containers.spr(4, 4, [], count=0), "no frames"),
        "many.spr": (containers.spr(4, 4, one * 125), "more than 124"),
        "wide.gra": (containers.spr(801, 4, one), "canvas size"),
        "table.gra": (containers.spr(4, 4, one, count=3), "damaged"),
        "layers.eft": (containers.eft(4, 4, [[containers.run(0, 0, [1])]])[:-2], "damaged"),
        "large.spr": (containers.spr(4, 4, one, tail=bytes(2097152)), "larger than 2 MiB"),
    }
    out = []
    for name, (content, cause) in cases.items():
        path = folder / name
        if content == "dir":
            path.mkdir()
        elif content is not None:
            path.write_bytes(content)
        out.append((path, cause))
    return out


def test_refusals_carry_the_viewers_text(tmp_path):
    for path, cause in bad_files(tmp_path):
        with pytest.raises(vask.Refused) as e:
            vask.open(path)
        assert str(e.value) == refusal_text("info", path), path.name
        assert cause in e.value.cause, path.name
        assert e.value.path == str(path)
        assert isinstance(e.value, Exception) and not isinstance(e.value, OSError)


def test_a_file_another_program_holds_is_refused(tmp_path):
    path = tmp_path / "held.gra"
    path.write_bytes((SAMPLES / "hero.gra").read_bytes())
    with open(path, "rb") as other:
        fcntl.flock(other, fcntl.LOCK_EX)
        with pytest.raises(vask.Refused) as e:
            vask.open(path)
        assert str(e.value) == refusal_text("info", path)
    assert len(vask.open(path)) == 8  # let go once read: nothing stays locked
    with open(path, "rb") as other:
        fcntl.flock(other, fcntl.LOCK_EX | fcntl.LOCK_NB)


def test_paths_of_any_bytes_and_kinds(tmp_path):
    odd = os.fsencode(tmp_path) + b"/\xff name.gra"
    with open(odd, "wb") as f:
        f.write((SAMPLES / "hero.gra").read_bytes())
    c = vask.open(odd)
    assert os.fsencode(c.path) == odd
    assert vask.open(tmp_path / "\udcff name.gra").length == c.length
    # Letters of the extension are folded; a kind given wins over the name.
    upper = tmp_path / "HERO.GRA"
    upper.write_bytes((SAMPLES / "hero.gra").read_bytes())
    assert vask.open(upper).kind == "gra"
    assert vask.open(upper, kind="spr").kind == "spr"
    with pytest.raises(ValueError):
        vask.open(upper, kind="bmp")


def test_schemes_are_the_viewers():
    names = vask.schemes()
    assert len(names) == 41 and names[0] == "none"
