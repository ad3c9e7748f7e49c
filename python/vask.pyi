"""The game's sprite containers (.spr, .gra, .eft) for Python scripts.

Opens a container with the same checks as Vaskview, draws its frames as
numpy arrays exactly as `vask render` and `vask export` draw them, puts
pictures in place of frames exactly as Vaskmend and `vask import` do, and
saves the result through the same atomic writer. Nothing here reads the
files a second way: it is the programs' own code.

    import vask
    c = vask.open("hero.gra")
    for frame in c.frames:
        picture = frame.render(scheme=2)      # (height, width, 3) uint8, RGB
    c.replace(0, picture)                     # an RGB or RGBA array
    c.save("hero-new.gra")

Frames are numbered from 0 here, as Python's sequences are (`vask render
--frame 1` is frame 0). A file or picture the programs refuse raises
`Refused`, whose text is the program's own message.

Renders, encodes, opens and saves let go of the interpreter's lock while
they work, so threads rendering frames run at once; one container may be
used from several threads (a replace waits for the renders in progress).
"""

import os
from typing import Iterator, List, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_Buffer = Union[bytes, bytearray, memoryview]

class Refused(Exception):
    """A file, a picture or a write the programs refuse.

    str(error) is the program's own text, as its box shows it (mostly
    Japanese, the path filled in); where a program has no text of its own,
    the English cause. error.cause says why in English, error.path names
    the file concerned (None when there is none). Nothing was changed.
    """

    cause: str
    path: Optional[str]

def open(path: _Path, kind: Optional[str] = None) -> Container:
    """Read a container with the checks Vaskview makes when it opens one.

    kind is "spr", "gra" or "eft"; by default the file's extension names it
    (letters folded), and a name with none of the three is refused as
    Vaskview refuses it. The file is read whole (at most 2097152 bytes) and
    let go at once: nothing stays locked.

    Raises Refused with Vaskview's message for a file it would not open (in
    use, not a regular file, too large, a wrong signature, frame count or
    canvas size, a frame table outside the file), OSError never.
    """

def loads(data: _Buffer, kind: str) -> Container:
    """A container from bytes in memory, checked as open() checks a file.

    The bytes are copied. kind is "spr", "gra" or "eft". Its path is None
    until save() is given one.
    """

def schemes() -> List[str]:
    """The names of the colouring schemes, index 0 ("none") to 40.

    The index is what render(scheme=...) takes; a scheme recolours the grey
    pixels of .gra frames and leaves other kinds alone.
    """

class Container:
    """A container in memory: its header, frame table and frames.

    Replacing frames changes it in memory only, until save().
    """

    @property
    def kind(self) -> str:
        """The kind: "spr", "gra" or "eft"."""

    @property
    def path(self) -> Optional[str]:
        """The file it was opened from or last saved to (None from loads())."""

    @property
    def width(self) -> int:
        """The canvas width in pixels (1-800)."""

    @property
    def height(self) -> int:
        """The canvas height in pixels (1-600)."""

    @property
    def length(self) -> int:
        """The container's size in bytes, as it stands (replacements included)."""

    @property
    def modified(self) -> bool:
        """True when a frame was replaced since it was read or last saved."""

    @property
    def frames(self) -> Frames:
        """The frames, a sequence: len(), [i] (negative too), slices, iteration."""

    @property
    def frame_table(self) -> List[dict]:
        """Every frame's place, as `vask info --json` lists it in "frameList".

        One dict per frame: "frame" (numbered from 1, as vask numbers
        them), "start" and "end" (byte positions in the container), "words"
        (its length in 16-bit words) and, for eft, "layers" (each of the
        eight layers' word counts).
        """

    def __len__(self) -> int:
        """The number of frames."""

    def render(
        self,
        frame: int,
        scheme: int = 0,
        mask: bool = False,
        opaque: bool = False,
        phase: int = 0,
        editor: bool = False,
        layers: bool = False,
    ) -> npt.NDArray[np.uint8]:
        """Frame `frame` as Vaskview draws it: a (height, width, 3) RGB array.

        The pixels are those of the BMP that `vask render` (and Vaskview's
        F1) writes with the same switches: scheme 0-40 recolours .gra grey
        pixels, mask shows the layer mask, opaque draws eft layers without
        translucency, phase 1 is the light blink background (0 the dark
        one), editor draws Vaskmend's left pane instead (spr and gra, at
        most 49 frames: a longer container is refused with Vaskmend's text).
        layers (eft only) gives the eight layers, each drawn alone with its
        blend weights, as (8, height, width, 3).

        The array is a view of the canvas it was drawn on (bottom-up BGR
        rows underneath, hence its negative strides); it belongs to the
        caller, and np.ascontiguousarray() makes a plain copy where one is
        needed.
        """

    def render_rgba(
        self,
        frame: int,
        scheme: int = 0,
        mask: bool = False,
        opaque: bool = False,
        phase: int = 0,
        editor: bool = False,
        layers: bool = False,
    ) -> npt.NDArray[np.uint8]:
        """Frame `frame` as `vask export --format png --alpha` draws it.

        A (height, width, 4) RGBA array, ((8, height, width, 4) with
        layers): alpha 255 where a run draws and 0 where the background
        shows, translucent eft layers composited over a transparent
        background by their blend weights (`vask export --help` gives the
        rule). The other switches are render()'s.
        """

    def replace(self, frame: int, picture: npt.NDArray[np.uint8], transparent: Optional[int] = 0x000000) -> dict:
        """Put `picture` in place of frame `frame`, as Vaskmend's replace does.

        picture is a uint8 array of the canvas's size: (height, width, 3)
        RGB, in which pixels of the colour `transparent` (0xRRGGBB, compared
        on all 24 bits; None: every pixel is opaque) are left out of the
        runs, or (height, width, 4) RGBA, in which alpha 0 is left out and
        any other alpha is opaque (transparent does not apply). It is
        encoded into runs as Vaskmend encodes a BMP, so the container saved
        afterwards is byte for byte what Vaskmend (and `vask import` with a
        PNG of the same pixels) writes. spr and gra only.

        Returns what `vask import` reports: "frame", "pixels" (of the
        canvas), "changed" (pixels whose coverage or RGB565 value differ
        from the frame replaced), "transparent" (pixels left out),
        "merged_colours" and "merged_values" (distinct colours RGB565 packs
        together, and the values they become), "merged" (the first three
        such values: {"packed", "colours", "total"}), "collisions" (opaque
        pixels whose RGB565 value is the key colour's, which a later BMP
        round trip with that key would drop; 0 without a key) and
        "first_collision" ((x, y) or None).

        Raises Refused with Vaskmend's text for a picture of another size,
        or when the container would grow past 2097152 bytes; the container
        is then unchanged.
        """

    def save(self, path: Optional[_Path] = None, force: bool = False, wait: float = 10.0) -> None:
        """Write the container to `path` (default: its own path).

        The file is replaced atomically, as `vask import` replaces it: a
        temporary file beside it, flushed, renamed over it, the old file's
        permission bits kept; a failure leaves it as it was. The file is held
        while it is replaced, so no other of our programs reads it half
        written; one that holds it is waited for up to `wait` seconds. No
        .bak is kept.

        Saving onto the file the container was read from, after another
        program has changed it, is refused unless force is True (Vaskmend
        asks first). Raises Refused with the programs' write-error text.
        Afterwards path is the file written and modified is False.
        """

    def check(self) -> List[dict]:
        """The problems `vask check --json` lists for these bytes.

        One dict per problem: "code" (such as "runOutsideCanvas"), "level"
        ("error" or "warning"), "frame" (numbered from 1) or None, "layer"
        (eft 0-7) or None, "byte" (a position in the container) or None, and
        "message", the line vask check prints. A container that opened
        passed the opening's checks, so these are the faults it lets
        through: records past a frame's end, runs outside the canvas, bytes
        behind the last frame, and warnings. An empty list: nothing wrong.
        """

    def tobytes(self) -> bytes:
        """The container's bytes as they stand (what save() would write)."""

class Frames(Sequence[Frame]):
    """The frames of a container, in order."""

    def __len__(self) -> int:
        """The number of frames (1-124)."""

    @overload
    def __getitem__(self, index: int) -> Frame: ...
    @overload
    def __getitem__(self, index: slice) -> List[Frame]: ...
    def __iter__(self) -> Iterator[Frame]:
        """Each frame in turn."""

class Frame:
    """One frame of a container. It follows its container: after a replace
    its place and bytes are the new frame's."""

    @property
    def index(self) -> int:
        """Its position, from 0."""

    @property
    def container(self) -> Container:
        """The container it belongs to."""

    @property
    def start(self) -> int:
        """The byte position where it starts in the container."""

    @property
    def end(self) -> int:
        """The byte position where it ends."""

    @property
    def words(self) -> int:
        """Its length in 16-bit words."""

    @property
    def layers(self) -> Optional[Tuple[int, ...]]:
        """eft: each of its eight layers' word counts; None for spr and gra."""

    @property
    def data(self) -> bytes:
        """A copy of its bytes: the runs (eft: the eight layers)."""

    def render(
        self,
        scheme: int = 0,
        mask: bool = False,
        opaque: bool = False,
        phase: int = 0,
        editor: bool = False,
        layers: bool = False,
    ) -> npt.NDArray[np.uint8]:
        """Container.render() of this frame."""

    def render_rgba(
        self,
        scheme: int = 0,
        mask: bool = False,
        opaque: bool = False,
        phase: int = 0,
        editor: bool = False,
        layers: bool = False,
    ) -> npt.NDArray[np.uint8]:
        """Container.render_rgba() of this frame."""

    def replace(self, picture: npt.NDArray[np.uint8], transparent: Optional[int] = 0x000000) -> dict:
        """Container.replace() of this frame."""
