// The page side of the web shell (web/web_shell.cpp): it turns the page's
// events into the viewer's (keys as virtual-key codes, timer ticks, files
// put into the module's file system) and shows what the viewer asks for.
// Nothing here decides what the viewer does.
import createVaskview from './vaskview.js';

const $ = (id) => document.getElementById(id);
const view = $('view');
const sheet = $('sheet');
const canvas = $('pane');
const context = canvas.getContext('2d');
const status = $('status');

const HELD_CONTROL = 1;
const HELD_SHIFT = 2;
const FILES = '/files/';
const MARGIN = 10;

// Virtual-key codes of the keys the viewer knows, by KeyboardEvent.key.
// The page's own zoom keys need no Ctrl: the browser keeps Ctrl+Plus.
const KEYS = {
  ArrowLeft: [37], ArrowUp: [38], ArrowRight: [39], ArrowDown: [40],
  F1: [112], F2: [113], F3: [114], F4: [115],
  ' ': [32], '[': [219], ']': [221],
  '+': [187, true], '=': [187, true], '-': [189, true], '_': [189, true], '0': [48, true],
};

let vask = null;
const timers = new Map();
const boxes = [];
let frames = 0;
let firstPaint = 0;

const page = {
  setTitle(text) {
    document.title = text;
    $('title').textContent = text;
  },
  setStatus(part, text) {
    const span = status.children[part];
    if (span) span.textContent = text;
  },
  showStatus(visible) { status.classList.toggle('hidden', !visible); },
  messageBox(text, caption, flags) { boxes.push({ text, caption, flags }); },
  placePane(shown, x, y, width, height) {
    canvas.hidden = !shown;
    $('hint').hidden = shown;
    canvas.style.left = `${x}px`;
    canvas.style.top = `${y}px`;
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
    sheet.style.width = shown ? `${x + width + MARGIN}px` : '';
    sheet.style.height = shown ? `${y + height + MARGIN}px` : '';
  },
  setZoom() {},
  paint(rgba, width, height) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    context.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), width, height), 0, 0);
    if (frames++ === 0) firstPaint = performance.now();
  },
  clientSize() { return [view.clientWidth, view.clientHeight]; },
  timer(id, intervalMs) {
    clearInterval(timers.get(id));
    timers.delete(id);
    if (intervalMs > 0) timers.set(id, setInterval(() => call(() => vask._web_timer(id)), intervalMs));
  },
  pickFile() { $('file').click(); },
  saved(name) { download(name, name.replace(/^.*[\\/]/, '')); },
  dialogBegin(id, title, width, height) {
    const body = $('dialog-body');
    body.replaceChildren();
    const h = document.createElement('h2');
    h.textContent = title;
    body.append(h);
    body.style.width = `${dlu(width, 'x')}px`;
    body.style.height = `${dlu(height, 'y') + 28}px`;
  },
  dialogControl(kind, id, x, y, width, height, text) {
    // Kinds as in platform/shell.h: 0 static text, 2 edit box, 3 push button.
    const element = document.createElement(kind === 2 ? 'input' : kind === 3 ? 'button' : 'div');
    element.className = 'control';
    if (kind === 2) element.readOnly = true;
    if (kind === 3) element.value = 'cancel';
    if (kind === 2) element.value = text; else element.textContent = text;
    element.dataset.id = id;
    Object.assign(element.style, {
      left: `${dlu(x, 'x')}px`, top: `${dlu(y, 'y') + 28}px`,
      width: `${dlu(width, 'x')}px`, height: `${dlu(height, 'y')}px`,
    });
    $('dialog-body').append(element);
  },
  dialogText(id, text) {
    const element = $('dialog-body').querySelector(`[data-id="${id}"]`);
    if (element) element.value = text;
  },
  dialogShow() { $('dialog').showModal(); },
  dialogEnd() { $('dialog').close(); },
};

// Dialog units of the 9-point face the dialogs were laid out in.
function dlu(units, axis) { return Math.round(units * (axis === 'x' ? 1.75 : 1.625)); }

function utf16(text) {
  const size = vask.lengthBytesUTF16(text) + 2;
  const pointer = vask._malloc(size);
  vask.stringToUTF16(text, pointer, size);
  return pointer;
}

function withText(text, f) {
  const pointer = utf16(text);
  try { return f(pointer); } finally { vask._free(pointer); }
}

// One call into the viewer, then what it leaves for the page: its boxes
// and the state the buttons show.
function call(f, afterBoxes) {
  f();
  if (afterBoxes) afterBoxes();
  showBoxes();
  refresh();
}

function showBoxes(line = '') {
  const dialog = $('box');
  if (boxes.length === 0 || dialog.open) return;
  const { text, caption, flags } = boxes.shift();
  $('box-caption').textContent = caption;
  $('box-text').textContent = text;
  $('box-line').textContent = line;
  dialog.classList.toggle('error', (flags & 0xF0) === 16);
  dialog.showModal();
}

function refresh() {
  const v = new Int32Array(vask.HEAPU8.buffer, vask._web_view(), 12);
  const [frame, count, scheme, blinkOn, maskOn, translucentOn, zoom, playing, fps] = v;
  const shown = count > 0;
  $('prev').disabled = !shown || frame === 0;
  $('next').disabled = !shown || frame + 1 >= count;
  $('play').setAttribute('aria-pressed', String(playing === 1));
  $('play').textContent = playing ? 'Pause' : 'Play';
  $('fps').textContent = `${fps}/s`;
  $('scheme').value = String(scheme);
  $('blink').setAttribute('aria-pressed', String(blinkOn !== 0));
  $('mask').setAttribute('aria-pressed', String(maskOn !== 0));
  $('translucent').setAttribute('aria-pressed', String(translucentOn !== 0));
  $('zoom').textContent = `${zoom}×`;
  for (const id of ['play', 'blink', 'mask', 'translucent', 'bmp', 'png', 'gif']) $(id).disabled = !shown;
}

function key(virtualKey, held) { call(() => vask._web_key(virtualKey, held)); }

// A file's name as the module's file system may keep it.
function fileName(name) {
  const base = name.replace(/^.*[\\/]/, '');
  return base === '' || base === '.' || base === '..' ? 'file' : base;
}

// The bytes go into the module's file system under the file's own name and
// are opened as a dropped file is; the viewer keeps them in its own buffer.
function open(name, bytes) {
  const stored = fileName(name);
  vask.FS.writeFile(FILES + stored, bytes);
  let line = '';
  withText(stored, (pointer) => {
    call(() => vask._web_open(pointer), () => {
      if (boxes.length > 0) line = vask.UTF16ToString(vask._web_refusal_line(pointer));
    });
  });
  vask.FS.unlink(FILES + stored);
  if ($('box').open) $('box-line').textContent = line;
  view.focus();
}

async function openFile(file) {
  open(file.name, new Uint8Array(await file.arrayBuffer()));
}

// ?file=NAME opens a file beside the page (a gallery's links). Only a
// relative name inside the page's folder is taken: the parameter must not
// send the page to another site or outside its own files.
async function openParameter() {
  const wanted = new URLSearchParams(location.search).get('file');
  if (!wanted) return;
  const folder = new URL('.', location.href);
  const url = new URL(wanted, folder);
  if (/^[a-z][a-z0-9+.-]*:|^[\\/]/i.test(wanted) || url.origin !== folder.origin ||
      !url.pathname.startsWith(folder.pathname)) {
    boxes.push({ text: wanted, caption: 'Vaskview', flags: 16 });
    showBoxes('Only a file beside this page can be named in the address.');
    return;
  }
  const response = await fetch(url);
  if (!response.ok) {
    boxes.push({ text: wanted, caption: 'Vaskview', flags: 16 });
    showBoxes(`The file could not be fetched (${response.status}).`);
    return;
  }
  open(decodeURIComponent(url.pathname), new Uint8Array(await response.arrayBuffer()));
}

// What the viewer saved into the files folder, handed to the browser's downloads.
function download(name, shownName) {
  const bytes = vask.FS.readFile(FILES + name);
  vask.FS.unlink(FILES + name);
  offer(bytes, shownName, 'application/octet-stream');
}

function offer(bytes, name, type) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

async function deflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The frame as PNG: the module lays the file out (the picture library's
// choice of palette or RGBA) from the frame as it is now, the browser's
// deflate compresses the rows.
async function downloadPng() {
  const id = vask._web_png_begin();
  if (!id) return;
  const at = vask._web_png_scanlines(id);
  const compressed = await deflate(vask.HEAPU8.slice(at, at + vask._web_png_scanline_bytes(id)));
  const pointer = vask._malloc(compressed.length);
  vask.HEAPU8.set(compressed, pointer);
  const file = vask._web_png_end(id, pointer, compressed.length);
  vask._free(pointer);
  if (file) {
    offer(vask.HEAPU8.slice(file, file + vask._web_picture_size()), vask.UTF16ToString(vask._web_picture_name()),
      'image/png');
  }
}

// Every frame as one looping GIF, at the playback speed.
function downloadGif() {
  const file = vask._web_gif();
  if (!file) return;
  offer(vask.HEAPU8.slice(file, file + vask._web_picture_size()), vask.UTF16ToString(vask._web_picture_name()),
    'image/gif');
}

function onKey(event) {
  if ($('box').open || $('dialog').open) return;
  const target = event.target;
  // A form control keeps the keys it has a use for.
  if (target instanceof HTMLSelectElement && event.key.startsWith('Arrow')) return;
  if (target instanceof HTMLButtonElement && (event.key === ' ' || event.key === 'Enter')) return;
  const plain = !event.ctrlKey && !event.metaKey && !event.altKey;
  if (plain && event.key === 'o') {
    event.preventDefault();
    $('file').click();
    return;
  }
  if (plain && event.key === 'p' && !$('png').disabled) {
    event.preventDefault();
    downloadPng();
    return;
  }
  if (plain && event.key === 'g' && !$('gif').disabled) {
    event.preventDefault();
    downloadGif();
    return;
  }
  const entry = KEYS[event.key];
  if (!entry) return;
  if (event.altKey || event.metaKey) return;
  const [virtualKey, zoomKey] = entry;
  event.preventDefault();
  let held = event.shiftKey ? HELD_SHIFT : 0;
  if (event.ctrlKey || zoomKey) held |= HELD_CONTROL;
  key(virtualKey, held);
}

function onWheel(event) {
  // The page scrolls itself; Ctrl with the wheel (or a pinch) zooms.
  if (!event.ctrlKey) return;
  event.preventDefault();
  const delta = Math.round(-event.deltaY * (event.deltaMode === 0 ? 1.2 : 40));
  call(() => vask._web_wheel(delta, HELD_CONTROL));
}

// A swipe across the picture steps a frame, as ←/→ do.
function swipes() {
  let start = null;
  canvas.addEventListener('pointerdown', (e) => { if (e.pointerType === 'touch') start = [e.clientX, e.clientY]; });
  canvas.addEventListener('pointerup', (e) => {
    if (!start || e.pointerType !== 'touch') return;
    const dx = e.clientX - start[0];
    const dy = e.clientY - start[1];
    start = null;
    if (Math.abs(dx) > 40 && Math.abs(dx) > 2 * Math.abs(dy)) key(dx < 0 ? 39 : 37, 0);
  });
}

function buildStatus() {
  let left = 0;
  for (let part = 0; part < vask._web_status_parts(); part++) {
    const edge = vask._web_status_edge(part);
    const span = document.createElement('span');
    span.style.width = `${edge - left}px`;
    left = edge;
    status.append(span);
  }
}

function buildSchemes() {
  const select = $('scheme');
  for (let i = 0; i < vask._web_scheme_count(); i++) {
    const option = document.createElement('option');
    option.value = String(i);
    option.textContent = `${String(i).padStart(2, '\u2007')} ${vask.UTF16ToString(vask._web_scheme_name(i))}`;
    select.append(option);
  }
  select.addEventListener('change', () => call(() => vask._web_select_scheme(Number(select.value))));
}

function wire() {
  for (const button of document.querySelectorAll('button[data-key]')) {
    button.addEventListener('click', () => key(Number(button.dataset.key), 'ctrl' in button.dataset ? HELD_CONTROL : 0));
  }
  // A button clicked or tapped hands the keys back to the picture, so Space
  // plays and the arrows step again; one pressed from the keyboard keeps them.
  for (const button of document.querySelectorAll('nav button, header button')) {
    button.addEventListener('click', (e) => { if (e.detail > 0) view.focus(); });
  }
  $('help').addEventListener('click', () => call(() => vask._web_command(40001)));
  $('png').addEventListener('click', () => downloadPng());
  $('gif').addEventListener('click', () => downloadGif());
  $('file').addEventListener('change', (e) => {
    const [file] = e.target.files;
    e.target.value = '';
    if (file) openFile(file);
  });
  $('box').addEventListener('close', () => { showBoxes(); view.focus(); });
  document.addEventListener('keydown', onKey);
  view.addEventListener('wheel', onWheel, { passive: false });
  canvas.addEventListener('pointermove', (e) => vask._web_pointer(Math.floor(e.offsetX), Math.floor(e.offsetY)));
  canvas.addEventListener('pointerleave', () => vask._web_pointer_main());
  document.addEventListener('dragover', (e) => { e.preventDefault(); view.classList.add('dropping'); });
  document.addEventListener('dragleave', () => view.classList.remove('dropping'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    view.classList.remove('dropping');
    const [file] = e.dataTransfer.files;
    if (file) openFile(file);
  });
  new ResizeObserver(() => call(() => vask._web_resized())).observe(view);
  swipes();
}

async function start() {
  vask = await createVaskview({ page });
  vask._web_start();
  buildStatus();
  buildSchemes();
  wire();
  refresh();
  page.timer(vask._web_timer_id(), vask._web_timer_interval());
  document.body.dataset.ready = 'true';
  await openParameter();
  view.focus();
}

// For the speed figures: how many frames were painted, and when the first.
window.vaskview = { painted: () => frames, firstPaint: () => firstPaint };

start();
