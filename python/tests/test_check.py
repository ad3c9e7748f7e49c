"""check(): the problems vask check --json finds in the bytes as they stand."""
import json

import numpy as np
import pytest

from conftest import SAMPLES, containers, run_vask, vask


def problems_of(path):
    r = run_vask("check", path, "--json", ok=None)
    return json.loads(r.stdout)["files"][0]["problems"]


FAULTS = {
    # What the opening lets through: each draws what it can, or nothing.
    "tail.spr": containers.spr(8, 4, [containers.run(0, 0, [1, 2])], tail=b"\x01\x02\x03"),
    "wide.gra": containers.spr(8, 4, [containers.run(6, 1, [1, 2, 3, 4])]),
    "cut.spr": containers.spr(8, 4, [containers.run(0, 0, [1]) + containers.run(0, 1, [2], count=9)]),
    "empty.spr": containers.spr(8, 4, [containers.run(0, 9, [])]),
    "layers.eft": containers.eft(8, 4, [[containers.run(0, 0, [1]), containers.run(7, 3, [1, 2])]]),
}


@pytest.mark.parametrize("name", sorted(FAULTS))
def test_check_is_vask_checks_json(name, tmp_path):
    path = tmp_path / name
    path.write_bytes(FAULTS[name])
    problems = vask.open(path).check()
    assert problems and problems == problems_of(path)


def test_samples_and_replaced_frames_check_clean(work):
    for name in ("hero.gra", "slime.spr", "spark.eft"):
        assert vask.open(SAMPLES / name).check() == []
    # A replacement mends what it replaces: the tail stays, the wide run goes.
    path = work / "wide.gra"
    path.write_bytes(containers.spr(8, 4, [containers.run(6, 1, [1, 2, 3, 4])], tail=b"\x00\x01"))
    c = vask.open(path)
    assert [p["code"] for p in c.check()] == ["runOutsideCanvas", "trailingBytes"]
    c.replace(0, np.full((4, 8, 3), 9, np.uint8))
    assert [p["code"] for p in c.check()] == ["trailingBytes"]
