// What the browser tests share: the site served on a loopback port, Debian's
// Chromium driven by Playwright, vask run for the pictures the page must
// show, and the small containers and pictures the cases are made of.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');

const site = process.env.VASK_SITE;
const vask = process.env.VASK;
const work = process.env.VASK_WORK;

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.png': 'image/png',
};

// The site as a static server would give it; files from `extra` (name ->
// bytes) are served beside the page as well.
function serve(extra = {}) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname).replace(/^\/+/, '');
    const send = (data) => {
      res.writeHead(200, { 'content-type': TYPES[path.extname(name)] || 'application/octet-stream' });
      res.end(data);
    };
    if (extra[name]) return send(extra[name]);
    const file = path.join(site, path.normalize(name));
    if (!file.startsWith(site)) { res.writeHead(403); return res.end(); }
    fs.readFile(file, (err, data) => {
      if (err) { res.writeHead(404); res.end(); } else send(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((done) => server.close(done)),
  })));
}

function launch() {
  const executablePath = process.env.VASK_CHROMIUM || '/usr/bin/chromium';
  return chromium.launch({
    executablePath,
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--disable-quic'],
  });
}

async function openPage(browser, url, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 800 }, acceptDownloads: true, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  await page.waitForSelector('body[data-ready]');
  page.errors = errors;
  return page;
}

// The status line's six parts.
function statusTexts(page) {
  return page.$$eval('#status span', (spans) => spans.map((s) => s.textContent));
}

// The canvas's pixels as the page drew them: RGBA, top row first. Its PNG
// carries them exactly (every pixel is opaque).
async function canvasPixels(page) {
  const url = await page.$eval('#pane', (c) => c.toDataURL('image/png'));
  return pngPixels(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

// A 24-bit bottom-up BMP as RGBA, top row first.
function bmpPixels(bytes) {
  const width = bytes.readInt32LE(18);
  const height = bytes.readInt32LE(22);
  const offset = bytes.readUInt32LE(10);
  const stride = width * 3 + (width % 4);
  const data = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    const row = offset + (height - 1 - y) * stride;
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      data[i] = bytes[row + 3 * x + 2];
      data[i + 1] = bytes[row + 3 * x + 1];
      data[i + 2] = bytes[row + 3 * x];
      data[i + 3] = 255;
    }
  }
  return { width, height, data };
}

// A PNG as RGBA, top row first: 8-bit RGB or RGBA (what Chromium's
// screenshots and canvases give) or a palette of 1 to 8 bits with its tRNS
// (what vask and the page write for pictures of few colours).
function pngPixels(bytes) {
  let at = 8;
  let width = 0, height = 0, depth = 0, type = 0;
  let palette = null;
  let alphas = new Uint8Array(0);
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const chunk = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (chunk === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      type = body[9];
      assert.equal(body[12], 0, 'PNG not interlaced');
    } else if (chunk === 'PLTE') {
      palette = body;
    } else if (chunk === 'tRNS') {
      alphas = body;
    } else if (chunk === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const channels = { 2: 3, 3: 1, 6: 4 }[type];
  assert.ok(channels, `PNG colour type ${type}`);
  assert.ok(type === 3 ? [1, 2, 4, 8].includes(depth) : depth === 8, `PNG depth ${depth} of type ${type}`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = Math.ceil((width * channels * depth) / 8);
  const bpp = Math.max(1, (channels * depth) >> 3);
  const out = new Uint8Array(width * height * 4);
  let prior = new Uint8Array(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Uint8Array.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? line[i - bpp] : 0;
      const b = prior[i];
      const c = i >= bpp ? prior[i - bpp] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < width; x++) {
      const o = (y * width + x) * 4;
      if (type === 3) {
        const bit = x * depth;
        const index = (line[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
        assert.ok(3 * index + 2 < palette.length, `palette index ${index}`);
        out.set(palette.subarray(3 * index, 3 * index + 3), o);
        out[o + 3] = index < alphas.length ? alphas[index] : 255;
      } else {
        out.set(line.subarray(x * channels, x * channels + 3), o);
        out[o + 3] = channels === 4 ? line[x * channels + 3] : 255;
      }
    }
    prior = line;
  }
  return { width, height, data: out, type };
}

// `vask render` of `file` in the work folder with the options given; the
// BMP's bytes.
function vaskRender(file, args) {
  const out = path.join(work, `render-${process.pid}-${Date.now()}-${Math.random().toString(36).slice(2)}.bmp`);
  execFileSync(vask, ['render', file, ...args, '-o', out], { cwd: work });
  const bytes = fs.readFileSync(out);
  fs.rmSync(out);
  return bytes;
}

// `vask export --format png --alpha` of one frame (1-based) with the
// options given; the PNG's bytes.
function vaskPng(file, frame, args) {
  const dir = fs.mkdtempSync(path.join(work, 'png-'));
  execFileSync(vask, ['export', file, '--format', 'png', '--alpha', '--frames', `${frame}-${frame}`, ...args,
    '-o', dir, '--name', 'frame'], { cwd: work });
  const bytes = fs.readFileSync(path.join(dir, 'frame.png'));
  fs.rmSync(dir, { recursive: true });
  return bytes;
}

// `vask export --animate` of every frame as a GIF with the options given.
function vaskGif(file, args) {
  const out = path.join(work, `anim-${process.pid}-${Date.now()}.gif`);
  execFileSync(vask, ['export', file, '--animate', out, ...args], { cwd: work });
  const bytes = fs.readFileSync(out);
  fs.rmSync(out);
  return bytes;
}

// An animated picture's frames as the browser's own decoder shows them
// (WebCodecs' ImageDecoder): each frame's pixels and duration.
async function decodedFrames(page, bytes, type) {
  const frames = await page.evaluate(async ({ base64, type }) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const decoder = new ImageDecoder({ data, type });
    await decoder.tracks.ready;
    const count = decoder.tracks.selectedTrack.frameCount;
    const out = [];
    for (let i = 0; i < count; i++) {
      const { image } = await decoder.decode({ frameIndex: i });
      const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
      canvas.getContext('2d').drawImage(image, 0, 0);
      const blob = await canvas.convertToBlob({ type: 'image/png' });
      const png = new Uint8Array(await blob.arrayBuffer());
      let text = '';
      for (let k = 0; k < png.length; k += 0x8000) text += String.fromCharCode(...png.subarray(k, k + 0x8000));
      out.push({ png: btoa(text), duration: image.duration });
      image.close();
    }
    return out;
  }, { base64: bytes.toString('base64'), type });
  return frames.map((f) => ({ pixels: pngPixels(Buffer.from(f.png, 'base64')), duration: f.duration }));
}

// What vask says of a file it refuses: the programs' message.
// The viewer's text of a refusal as vask prints it, after vask's own line
// with the cause ("vask: NAME: cause").
function vaskRefusal(name) {
  const r = spawnSync(vask, ['info', name], { cwd: work, encoding: 'utf8' });
  assert.equal(r.status, 1, `vask info ${name} should refuse it`);
  assert.match(r.stderr, /^vask: [^\n]*\n/, `vask info ${name}: its own line first`);
  return r.stderr.replace(/^vask: [^\n]*\n/, '').replace(/\n$/, '');
}

// The first pixel that differs, to name in a failure.
function samePixels(actual, expected, what) {
  assert.equal(`${actual.width}x${actual.height}`, `${expected.width}x${expected.height}`, `${what}: size`);
  for (let i = 0; i < expected.data.length; i++) {
    if (actual.data[i] !== expected.data[i]) {
      const p = i >> 2;
      assert.fail(`${what}: pixel (${p % expected.width}, ${Math.floor(p / expected.width)}) channel ${i & 3} is ` +
        `${actual.data[i]}, vask has ${expected.data[i]}`);
    }
  }
}

function sample(name) { return fs.readFileSync(path.join(site, 'samples', name)); }

// A .gra of `frames` frames on a `width` × `height` canvas. Each frame is one
// 64 × 64 block that moves with the frame number, greys in its left half
// (so schemes recolour it) and a colour ramp in its right half, and a
// one-pixel line across the whole canvas.
function movingGra(frames, width, height) {
  const words = [];
  const ends = [];
  for (let f = 0; f < frames; f++) {
    const x0 = (f * 37) % (width - 64);
    const y0 = (f * 23) % (height - 64);
    for (let y = 0; y < 64; y++) {
      words.push(x0, y0 + y, 64);
      for (let x = 0; x < 64; x++) {
        const g = (x + y + f) & 63;
        words.push(x < 32 ? ((g >> 1) << 11) | (g << 5) | (g >> 1) : ((x * 4 + f) & 31) << 11 | (y & 63) << 5 | (f & 31));
      }
    }
    const line = (f * 5) % height;
    words.push(0, line, width);
    for (let x = 0; x < width; x++) words.push((x * 13 + f) & 0xFFFF);
    ends.push(words.length);
  }
  const head = Buffer.alloc(19 + 4 * frames);
  head.set([0, 0, 1, 1, 0, frames]);
  head.writeUInt16LE(width, 11);
  head.writeUInt16LE(height, 13);
  ends.forEach((e, i) => head.writeUInt32LE(e, 19 + 4 * i));
  const body = Buffer.alloc(words.length * 2);
  words.forEach((w, i) => body.writeUInt16LE(w, 2 * i));
  return Buffer.concat([head, body]);
}

module.exports = {
  serve, launch, openPage, statusTexts, canvasPixels, bmpPixels, pngPixels, vaskRender, vaskPng, vaskGif, decodedFrames, vaskRefusal, samePixels,
  sample, movingGra, site, work,
};
