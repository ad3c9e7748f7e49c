#!/usr/bin/env python3
"""Writes SITE/gallery.html: one link per container in SITE/samples/ that
opens it in the viewer, with the thumbnail beside it when there is one
(NAME.png, made by `vask thumbnail`)."""
import html
import pathlib
import sys
import urllib.parse


def main() -> None:
    site = pathlib.Path(sys.argv[1])
    samples = sorted(p for p in (site / "samples").iterdir() if p.suffix.lower() in (".spr", ".gra", ".eft"))
    items = []
    for p in samples:
        link = "index.html?file=" + urllib.parse.quote("samples/" + p.name)
        thumb = p.with_name(p.name + ".png")
        picture = f'<img src="samples/{urllib.parse.quote(thumb.name)}" alt="">' if thumb.exists() else ""
        items.append(f'<li><a href="{html.escape(link)}">{picture}<span>{html.escape(p.name)}</span></a></li>')
    page = f"""<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Vaskview gallery</title>
<link rel="stylesheet" href="viewer.css">
<style>
body {{ display: block; padding: 10px 20px; }}
ul {{ display: flex; flex-wrap: wrap; gap: 16px; padding: 0; list-style: none; }}
a {{ display: grid; justify-items: center; gap: 6px; padding: 10px; min-width: 9em; color: inherit;
     border: 1px solid var(--line); border-radius: 6px; background: var(--bar); text-decoration: none; }}
a:hover, a:focus-visible {{ border-color: var(--accent); }}
img {{ image-rendering: pixelated; }}
</style>
</head>
<body>
<h1>Vaskview gallery</h1>
<p>Each container opens in <a href="index.html" style="display:inline;padding:0;border:0;background:none">the viewer</a>;
all of it runs in this browser.</p>
<ul>
{chr(10).join(items)}
</ul>
</body>
</html>
"""
    (site / "gallery.html").write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()
