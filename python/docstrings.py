"""Writes the module's docstrings, as the stub vask.pyi has them, into a C++
header, so that help(vask) shows the texts a type checker reads.

    python3 docstrings.py vask.pyi docstrings.h

Each text becomes a constant in vask::python::doc named after what it
documents: `module`, `open`, `Container`, `Container_render`, `Frames_len` for __len__, and for an
attribute documented by the string after it, `Refused_cause`. A name the
module asks for that the stub does not document fails the build.
"""
import ast
import sys


def texts(tree):
    out = [("module", ast.get_docstring(tree, clean=True))]

    def walk(body, prefix):
        previous = None
        for node in body:
            if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
                doc = ast.get_docstring(node, clean=True)
                if doc:
                    # __len__ -> len: C++ keeps names with two underscores for itself.
                    out.append((prefix + node.name.strip("_"), doc))
                if isinstance(node, ast.ClassDef):
                    walk(node.body, prefix + node.name + "_")
            elif (isinstance(node, ast.Expr) and isinstance(node.value, ast.Constant)
                  and isinstance(node.value.value, str) and isinstance(previous, ast.AnnAssign)
                  and isinstance(previous.target, ast.Name)):
                out.append((prefix + previous.target.id, ast.get_docstring(
                    ast.Module(body=[node], type_ignores=[]), clean=True)))
            previous = node

    walk(tree.body, "")
    return out


def main(stub, header):
    tree = ast.parse(open(stub, encoding="utf-8").read(), stub)
    lines = ["// Written by python/docstrings.py from python/vask.pyi; do not edit.", "#pragma once", "",
             "namespace vask::python::doc {", ""]
    seen = set()
    for name, text in texts(tree):
        if name in seen:
            sys.exit("%s: %s is documented twice" % (stub, name))
        seen.add(name)
        if ")vaskdoc\"" in text:
            sys.exit("%s: the text of %s holds the header's delimiter" % (stub, name))
        lines.append('inline constexpr const char* %s = R"vaskdoc(%s)vaskdoc";' % (name, text))
    lines += ["", "}  // namespace vask::python::doc", ""]
    new = "\n".join(lines)
    try:
        if open(header, encoding="utf-8").read() == new:
            return
    except OSError:
        pass
    open(header, "w", encoding="utf-8").write(new)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: docstrings.py vask.pyi docstrings.h")
    main(sys.argv[1], sys.argv[2])
