"""The page docs/python.md as a reader runs it, and the interface as help()
and the stub show it."""
import ast
import inspect
import pydoc
import re
import shutil
import subprocess
import sys

import numpy as np

from conftest import BUILD, ROOT, SAMPLES, vask

PAGE = (ROOT / "docs" / "python.md").read_text(encoding="utf-8")
BLOCKS = re.findall(r"```python\n(.*?)```", PAGE, re.S)


def script(name):
    """The worked script whose docstring starts with its name."""
    found = [b for b in BLOCKS if b.startswith('"""' + name + " ")]
    assert len(found) == 1, name
    return found[0]


def run(folder, name, *args):
    path = folder / name
    path.write_text(script(name), encoding="utf-8")
    env = {"PYTHONPATH": str(BUILD / "python"), "PATH": "/usr/bin:/bin"}
    r = subprocess.run([sys.executable, str(path), *map(str, args)], cwd=folder, env=env, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    return r.stdout


def changed_copy(path, frames, out):
    """`path` with each of `frames` mirrored, saved as `out`."""
    c = vask.open(path)
    for i in frames:
        c.replace(i, c.render_rgba(i)[:, ::-1])
    c.save(out)
    return vask.open(out)


def test_the_overview_runs(work):
    (work / "samples").mkdir()
    for name in ("hero.gra", "spark.eft"):
        shutil.copy(SAMPLES / name, work / "samples" / name)
    names = {"np": np}
    for block in BLOCKS:
        if not block.startswith('"""'):
            exec(compile(block.replace('"samples/', '"%s/samples/' % work).replace('"hero-new.gra"', '"%s/new.gra"' % work),
                         "python.md", "exec"), names)
    assert names["c"].path == str(work / "new.gra") and len(names["pictures"]) == 8


def test_recolour(work):
    printed = run(work, "recolour.py", 2, "out", "hero.gra", "slime.spr", "notes.txt")
    assert "scheme 2: " + vask.schemes()[2] in printed and "notes.txt: skipped: Only .spr" in printed
    for name, scheme in (("hero.gra", 2), ("slime.spr", 0)):
        before, after = vask.open(work / name), vask.open(work / "out" / name)
        for a, b in zip(before.frames, after.frames):
            assert np.array_equal(b.render_rgba(), a.render_rgba(scheme=scheme)), (name, a.index)


def test_splice(work):
    mirrored = changed_copy(work / "hero.gra", range(8), work / "mirrored.gra")
    printed = run(work, "splice.py", "hero.gra", "mirrored.gra", 3, "spliced.gra")
    assert printed.count("pixels changed") == 5
    spliced, hero = vask.open(work / "spliced.gra"), vask.open(work / "hero.gra")
    for f in spliced.frames:
        source = hero if f.index < 3 else mirrored
        assert np.array_equal(f.render(), source.render(f.index)), f.index


def test_changes(work):
    from PIL import Image

    changed_copy(work / "hero.gra", [1, 4], work / "new.gra")
    assert run(work, "changes.py", "hero.gra", "new.gra", "sheet.png") == "2 of 8 frames differ\n"
    with Image.open(work / "sheet.png") as sheet:
        assert sheet.size == (3 * 64 + 40, 2 * (80 + 16))
        # The middle tile of the first row is the new frame 2 over white.
        new = vask.open(work / "new.gra").render_rgba(1)
        assert np.array_equal(np.asarray(sheet)[16:96, 84:148], np.where(new[:, :, 3:] == 0, 255, new))
    assert run(work, "changes.py", "hero.gra", "hero.gra", "none.png") == "0 of 8 frames differ\n"
    assert not (work / "none.png").exists()


def stub_names(tree):
    out = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)) and not node.name.startswith("_"):
            out.add(node.name)
            if isinstance(node, ast.ClassDef):
                out |= {node.name + "." + n.name for n in node.body
                        if isinstance(n, ast.FunctionDef) and (not n.name.startswith("_") or n.name == "__len__")}
    return out


def module_names():
    out = set()
    for name, value in vars(vask).items():
        if name.startswith("_"):
            continue
        out.add(name)
        if inspect.isclass(value) and value.__module__ == "vask" and value is not vask.Refused:
            out |= {name + "." + n for n in vars(value) if not n.startswith("_") or n == "__len__"}
    return out


def test_the_stub_is_the_modules_interface():
    stub = (BUILD / "python" / "vask.pyi").read_text(encoding="utf-8")
    assert stub_names(ast.parse(stub)) == module_names()
    text = pydoc.render_doc(vask, renderer=pydoc.plaintext)
    # Each text of the stub is the one help() shows, signatures with it.
    for doc in ("Frame `frame` as Vaskview draws it", "error.cause says why in English", "Put `picture` in place of frame",
                "render(self: vask.Container, frame: int, scheme: int = 0, mask: bool = False"):
        assert doc in text, doc
    assert vask.Refused.__doc__.startswith("A file, a picture or a write the programs refuse.")
