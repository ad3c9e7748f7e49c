"""What the module's tests share: the module and vask from one build
folder (VASK_BUILD_DIR, default build/), the samples, containers written
with scripts/containers.py, and the pictures vask writes read back as
arrays to hold the module's against."""
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("VASK_BUILD_DIR", ROOT / "build")).resolve()
sys.path.insert(0, str(BUILD / "python"))
sys.path.insert(0, str(ROOT / "scripts"))

import containers  # noqa: E402  (scripts/containers.py)
import vask  # noqa: E402

SAMPLES = ROOT / "samples"
VASK = BUILD / "tools" / "vask" / "vask"


def run_vask(*args, ok=True, cwd=None):
    """vask with `args`; its exit code must be 0 (ok True), must not (False) or may be either (None)."""
    r = subprocess.run([str(VASK), *map(str, args)], capture_output=True, cwd=cwd)
    if ok is True and r.returncode != 0:
        raise AssertionError("vask %s: exit %d\n%s" % (" ".join(map(str, args)), r.returncode, r.stderr.decode()))
    if ok is False and r.returncode == 0:
        raise AssertionError("vask %s succeeded" % " ".join(map(str, args)))
    return r


def vask_message(*args):
    """All vask prints on standard error for a refused input."""
    return run_vask(*args, ok=False).stderr.decode().rstrip("\n")


def refusal_text(*args):
    """What vask prints for a refused input after its own line with the
    cause ("vask: FILE: cause"): the program's text."""
    return vask_message(*args).split("\n", 1)[1]


def info_json(path, *extra):
    return json.loads(run_vask("info", path, "--json", *extra).stdout)


def bmp_pixels(path):
    """The pixel area of a 24-bit BMP as a top-down RGB array."""
    data = Path(path).read_bytes()
    assert data[:2] == b"BM"
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    stride = (width * 3 + 3) // 4 * 4
    rows = np.frombuffer(data, np.uint8, stride * height, offset).reshape(height, stride)
    return rows[::-1, : 3 * width].reshape(height, width, 3)[:, :, ::-1]


def png_pixels(path):
    from PIL import Image

    with Image.open(path) as im:
        return np.asarray(im.convert("RGBA"))


def grey(level):
    """The RGB565 grey of `level` 0-63 (a slot a colouring scheme replaces)."""
    return ((level >> 1) << 11) | (level << 5) | (level >> 1)


def busy_frames(count, width, height, seed=0):
    """`count` frames of runs that cover most of a canvas with colours and
    greys, some runs crossing its right edge (the renderer clips them)."""
    rng = np.random.default_rng(seed)
    frames = []
    for f in range(count):
        body = b""
        for y in range(0, height, 2):
            x = int(rng.integers(0, width // 2))
            n = int(rng.integers(1, width - x + 8))
            pixels = [grey(int(v) & 63) if v % 3 == 0 else int(v) for v in rng.integers(0, 65536, n)]
            body += containers.run(x, (y + f) % height, pixels)
        frames.append(body)
    return frames


@pytest.fixture(scope="session")
def big_gra(tmp_path_factory):
    """A gra container of the most frames the viewer opens, 124."""
    path = tmp_path_factory.mktemp("big") / "big.gra"
    path.write_bytes(containers.spr(96, 64, busy_frames(124, 96, 64)))
    return path


@pytest.fixture()
def work(tmp_path):
    """A folder with copies of the samples."""
    for name in ("hero.gra", "slime.spr", "spark.eft"):
        shutil.copy(SAMPLES / name, tmp_path / name)
    return tmp_path
