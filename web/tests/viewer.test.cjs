// The browser viewer in headless Chromium: what it shows, says and saves
// must be what vask renders and reports for the same file and switches.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const h = require('./harness.cjs');

let server;
let browser;
const walk = h.movingGra(124, 800, 600);
// Over 256 colours in every frame: GIF tables of their own, cut by median.
const many = h.movingGra(6, 300, 200);

before(async () => {
  for (const name of ['hero.gra', 'slime.spr', 'spark.eft']) fs.writeFileSync(path.join(h.work, name), h.sample(name));
  fs.writeFileSync(path.join(h.work, 'walk.gra'), walk);
  fs.writeFileSync(path.join(h.work, 'many.gra'), many);
  server = await h.serve({ 'walk.gra': walk });
  browser = await h.launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// Drops a file of the work folder on the picture, as a file manager would.
async function drop(page, name, bytes = fs.readFileSync(path.join(h.work, name))) {
  const data = await page.evaluateHandle(({ name, base64 }) => {
    const transfer = new DataTransfer();
    const raw = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    transfer.items.add(new File([raw], name));
    return transfer;
  }, { name, base64: bytes.toString('base64') });
  await page.dispatchEvent('#view', 'drop', { dataTransfer: data });
}

async function frameNumber(page) {
  const [part0] = await h.statusTexts(page);
  return Number(/(\d+)\//.exec(part0)[1]);
}

async function expectRender(page, file, args, what) {
  h.samePixels(await h.canvasPixels(page), h.bmpPixels(h.vaskRender(file, args)), `${file} ${what}`);
}

// Each step: keys to press (or a scheme to pick from the list), then the
// picture vask renders with these arguments.
const walks = [
  {
    file: 'hero.gra', open: 'address', steps: [
      { args: [] },
      { keys: ['ArrowRight', 'ArrowRight'], args: ['--frame', '3'] },
      { keys: ['ArrowUp', 'ArrowUp'], args: ['--frame', '3', '--scheme', '2'] },
      { pick: 13, args: ['--frame', '3', '--scheme', '13'] },
      { keys: ['F3'], args: ['--frame', '3', '--scheme', '13', '--mask'] },
      { keys: ['F3', 'ArrowLeft'], args: ['--frame', '2', '--scheme', '13'] },
      { pick: 40, keys: ['ArrowUp'], args: ['--frame', '2', '--scheme', '40'] },
    ],
  },
  {
    file: 'slime.spr', open: 'picker', steps: [
      { keys: ['ArrowRight'], args: ['--frame', '2'] },
      { keys: ['ArrowUp'], args: ['--frame', '2', '--scheme', '1'] },
      { keys: ['F3'], args: ['--frame', '2', '--mask'] },
    ],
  },
  {
    file: 'spark.eft', open: 'drop', steps: [
      { keys: ['ArrowRight', 'ArrowRight'], args: ['--frame', '3'] },
      { keys: ['F4'], args: ['--frame', '3', '--opaque'] },
      { keys: ['F3'], args: ['--frame', '3', '--opaque', '--mask'] },
      { keys: ['F3', 'F4', 'ArrowLeft'], args: ['--frame', '2'] },
    ],
  },
  {
    file: 'walk.gra', open: 'address', steps: [
      { keys: Array(123).fill('ArrowRight'), args: ['--frame', '124'] },
      { keys: ['ArrowRight', 'ArrowUp', 'ArrowUp', 'ArrowUp'], args: ['--frame', '124', '--scheme', '3'] },
      { keys: ['ArrowLeft', 'F3'], args: ['--frame', '123', '--scheme', '3', '--mask'] },
    ],
  },
];

test('every sample and a 124-frame container show what vask renders, step by step', async () => {
  for (const { file, open, steps } of walks) {
    const page = await h.openPage(browser, open === 'address' ? `${server.url}index.html?file=${file === 'walk.gra' ? '' : 'samples/'}${file}` : `${server.url}index.html`);
    if (open === 'picker') await page.setInputFiles('#file', path.join(h.work, file));
    if (open === 'drop') await drop(page, file);
    await page.waitForSelector('#pane:not([hidden])');
    for (const { keys = [], pick, args } of steps) {
      if (pick !== undefined) await page.selectOption('#scheme', String(pick));
      for (const k of keys) await page.keyboard.press(k);
      await expectRender(page, file, args, args.join(' ') || 'at start');
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test('the status line and title carry the viewer\'s texts', async () => {
  const page = await h.openPage(browser, `${server.url}index.html?file=samples/hero.gra`);
  await page.waitForSelector('#pane:not([hidden])');
  assert.deepEqual(await h.statusTexts(page),
    ['画像枚数  1/ 8', 'キャンバスサイズ 64x80', '', 'graの着色方法 =  1/41 none', '', 'eft半透明']);
  assert.equal(await page.title(), 'hero.gra - Vaskview version 0.14');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('F4');
  await page.keyboard.press('F3');
  await page.hover('#pane', { position: { x: 5, y: 7 } });
  assert.deepEqual(await h.statusTexts(page),
    ['画像枚数  1/ 8', 'キャンバスサイズ 64x80', '(  5,  7)', 'graの着色方法 =  3/41 ベニカ', 'mask', '']);
  await page.hover('#hint', { force: true }).catch(() => {});
  await page.mouse.move(1000, 700);
  assert.equal((await h.statusTexts(page))[2], '');
  // The list names every scheme, "none" first.
  const names = await page.$$eval('#scheme option', (o) => o.map((e) => e.textContent.trim()));
  assert.equal(names.length, 41);
  assert.match(names[0], /^0 none$/);
  assert.match(names[2], /ベニカ$/);
  await page.context().close();
});

test('zoom shows every canvas pixel as a sharp square, 1× to 8×', async () => {
  const page = await h.openPage(browser, `${server.url}index.html?file=samples/hero.gra`);
  await page.waitForSelector('#pane:not([hidden])');
  for (const k of ['ArrowUp', 'ArrowUp', 'ArrowUp', '+', '+', '+']) await page.keyboard.press(k);
  assert.equal(await page.textContent('#zoom'), '4×');
  const box = await page.$eval('#pane', (c) => [c.getBoundingClientRect().width, c.getBoundingClientRect().height]);
  assert.deepEqual(box, [256, 320]);
  const shot = h.pngPixels(await page.locator('#pane').screenshot());
  const frame = h.bmpPixels(h.vaskRender('hero.gra', ['--scheme', '3']));
  const big = { width: 256, height: 320, data: new Uint8Array(256 * 320 * 4) };
  for (let y = 0; y < 320; y++) {
    for (let x = 0; x < 256; x++) {
      const from = ((y >> 2) * 64 + (x >> 2)) * 4;
      big.data.set(frame.data.subarray(from, from + 4), (y * 256 + x) * 4);
    }
  }
  h.samePixels(shot, big, 'hero.gra at 4×');
  // The canvas itself stays at 1×.
  await expectRender(page, 'hero.gra', ['--scheme', '3'], 'canvas at 4×');
  for (let i = 0; i < 6; i++) await page.keyboard.press('+');
  assert.equal(await page.textContent('#zoom'), '8×');
  await page.keyboard.press('0');
  assert.equal(await page.textContent('#zoom'), '1×');
  // Ctrl with the wheel zooms a step a notch; the wheel alone scrolls the page.
  await page.mouse.move(30, 200);
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, -100);
  await page.mouse.wheel(0, -100);
  await page.keyboard.up('Control');
  await page.waitForFunction(() => document.getElementById('zoom').textContent === '3×');
  assert.deepEqual(await page.$eval('#pane', (c) => c.getBoundingClientRect().width), 192);
  await page.mouse.wheel(0, -100);
  assert.equal(await page.textContent('#zoom'), '3×');
  await page.context().close();
});

test('blink alternates the background on the viewer\'s timer', async () => {
  const page = await h.openPage(browser, `${server.url}index.html?file=samples/slime.spr`);
  await page.waitForSelector('#pane:not([hidden])');
  await page.keyboard.press('F2');
  assert.equal((await h.statusTexts(page))[4], 'blink');
  const background = () => page.$eval('#pane', (c) => c.getContext('2d').getImageData(0, 0, 1, 1).data[0]);
  await page.waitForFunction(() => document.getElementById('pane').getContext('2d').getImageData(0, 0, 1, 1).data[0] === 0x80);
  await expectRender(page, 'slime.spr', ['--phase', '1'], 'blink phase 1');
  await page.keyboard.press('F2');
  assert.equal(await background(), 0x20);
  await expectRender(page, 'slime.spr', [], 'blink off');
  await page.context().close();
});

test('playback steps through the frames and stops on Space or an arrow', async () => {
  const page = await h.openPage(browser, `${server.url}index.html?file=samples/hero.gra`);
  await page.waitForSelector('#pane:not([hidden])');
  await page.keyboard.press(']');
  assert.equal(await page.textContent('#fps'), '11/s');
  await page.keyboard.press(' ');
  assert.equal(await page.getAttribute('#play', 'aria-pressed'), 'true');
  await page.waitForFunction(() => /^画像枚数  [4-8]\//.test(document.querySelector('#status span').textContent));
  await page.keyboard.press(' ');
  const stopped = await frameNumber(page);
  await page.waitForTimeout(300);
  assert.equal(await frameNumber(page), stopped);
  await page.keyboard.press(' ');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.getAttribute('#play', 'aria-pressed'), 'false');
  await expectRender(page, 'hero.gra', ['--frame', String(await frameNumber(page))], 'after playback');
  await page.context().close();
});

// Damaged and wrong files, each with the message vask (and so the programs)
// gives for it; the container on screen stays.
function damaged() {
  const hero = h.sample('hero.gra');
  const patch = (at, bytes) => { const b = Buffer.from(hero); b.set(bytes, at); return b; };
  return [
    ['sig.gra', patch(2, [2])],
    ['count.gra', patch(5, [0])],
    ['canvas.gra', patch(11, [0x21, 0x03])],
    ['cut.gra', hero.subarray(0, 100)],
    ['hero.bmp', hero],
    ['big.gra', Buffer.concat([hero, Buffer.alloc(2097153 - hero.length)])],
  ];
}

test('a damaged or wrong file is refused with the programs\' message and an English line', async () => {
  const page = await h.openPage(browser, `${server.url}index.html?file=samples/slime.spr`);
  await page.waitForSelector('#pane:not([hidden])');
  await page.keyboard.press('ArrowRight');
  for (const [name, bytes] of damaged()) {
    fs.writeFileSync(path.join(h.work, name), bytes);
    await drop(page, name);
    await page.waitForSelector('#box[open]');
    assert.equal(await page.textContent('#box-caption'), 'ｺﾞﾙｧ', name);
    assert.equal(await page.textContent('#box-text'), h.vaskRefusal(name), name);
    assert.match(await page.textContent('#box-line'), /^[A-Z][ -~×]+\.$/, name);
    await page.keyboard.press('Enter');
    await page.waitForSelector('#box', { state: 'hidden' });
    await expectRender(page, 'slime.spr', ['--frame', '2'], `after refusing ${name}`);
  }
  assert.equal(await page.title(), 'slime.spr - Vaskview version 0.14');
  // An address that leaves the page's folder opens nothing.
  const away = await h.openPage(browser, `${server.url}index.html?file=${encodeURIComponent('https://example.invalid/a.gra')}`);
  await away.waitForSelector('#box[open]');
  assert.equal(await away.isHidden('#pane'), true);
  await away.context().close();
  await page.context().close();
});

test('the downloaded BMP is byte for byte what vask render writes', async () => {
  const page = await h.openPage(browser, `${server.url}index.html?file=samples/hero.gra`);
  await page.waitForSelector('#pane:not([hidden])');
  for (const k of ['ArrowRight', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'F2']) await page.keyboard.press(k);
  const [bmp] = await Promise.all([page.waitForEvent('download'), page.click('#bmp')]);
  assert.equal(bmp.suggestedFilename(), 'hero_02.bmp');
  assert.ok(fs.readFileSync(await bmp.path()).equals(h.vaskRender('hero.gra', ['--frame', '2', '--scheme', '5'])));
  // F1 itself, on an eft without translucency; blinking stopped with it.
  assert.equal((await h.statusTexts(page))[4], '');
  await drop(page, 'spark.eft');
  await page.waitForFunction(() => document.title.startsWith('spark.eft'));
  for (const k of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'F4']) await page.keyboard.press(k);
  const [f1] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('F1')]);
  assert.equal(f1.suggestedFilename(), 'spark_04.bmp');
  assert.ok(fs.readFileSync(await f1.path()).equals(h.vaskRender('spark.eft', ['--frame', '4', '--opaque'])));
  await page.context().close();
});

test('the downloaded PNG has the pixels and alpha of vask export\'s', async () => {
  const page = await h.openPage(browser, `${server.url}index.html?file=samples/hero.gra`);
  await page.waitForSelector('#pane:not([hidden])');
  const cases = [
    { file: 'hero.gra', keys: ['ArrowRight', 'ArrowUp', 'ArrowUp', 'F2'], frame: 2, args: ['--scheme', '2'], type: 3 },
    { file: 'spark.eft', keys: ['ArrowRight', 'ArrowRight'], frame: 3, args: [] },
    { file: 'spark.eft', keys: ['F4'], frame: 3, args: ['--opaque'] },
    { file: 'walk.gra', keys: ['ArrowRight', 'ArrowUp'], frame: 2, args: ['--scheme', '3'], type: 6 },
    { file: 'slime.spr', keys: ['ArrowRight', 'F3'], frame: 2, args: ['--mask'] },
  ];
  // The switches carry over from file to file, as in the viewer; the blink
  // turned on in the first case leaves the PNGs alone (they are drawn in
  // phase 0, as vask draws them).
  let shown = '';
  for (const { file, keys, frame, args, type } of cases) {
    if (file !== shown) {
      await drop(page, file);
      await page.waitForFunction((f) => document.title.startsWith(f), file);
      shown = file;
    }
    for (const k of keys) await page.keyboard.press(k);
    const [png] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('p')]);
    assert.equal(png.suggestedFilename(), `${file.replace(/\..*$/, '')}_${String(frame).padStart(2, '0')}.png`);
    const ours = h.pngPixels(fs.readFileSync(await png.path()));
    const theirs = h.pngPixels(h.vaskPng(file, frame, args));
    h.samePixels(ours, theirs, `${file} ${args.join(' ')} PNG`);
    if (type !== undefined) assert.equal(ours.type, type, `${file}: colour type`);
  }
  // Each is the frame of the moment it was asked for, also when the next
  // key comes before the browser has compressed it.
  const downloads = [];
  page.on('download', (d) => downloads.push(d));
  await page.evaluate(() => {
    for (const key of ['p', 'ArrowLeft', 'p']) document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
  });
  while (downloads.length < 2) await new Promise((r) => setTimeout(r, 20));
  downloads.sort((a, b) => a.suggestedFilename().localeCompare(b.suggestedFilename()));
  assert.deepEqual(downloads.map((d) => d.suggestedFilename()), ['slime_01.png', 'slime_02.png']);
  for (const [i, d] of downloads.entries()) {
    const expected = h.pngPixels(h.vaskPng('slime.spr', i + 1, ['--mask']));
    h.samePixels(h.pngPixels(fs.readFileSync(await d.path())), expected, `PNG of frame ${i + 1} asked with another`);
  }
  await page.context().close();
});

test('the downloaded GIF shows the frames of vask export --animate', async () => {
  const page = await h.openPage(browser, `${server.url}index.html?file=samples/spark.eft`);
  await page.waitForSelector('#pane:not([hidden])');
  const cases = [
    { file: 'spark.eft', keys: [']', ']', ']', ']', ']'], args: ['--fps', '15'] },
    { file: 'hero.gra', keys: ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp'], args: ['--fps', '15', '--scheme', '4'] },
    { file: 'slime.spr', keys: ['F3', '[', '[', '[', '['], args: ['--fps', '11', '--mask'] },
    { file: 'many.gra', keys: ['F3', 'ArrowDown'], args: ['--fps', '11', '--scheme', '3'] },
  ];
  for (const { file, keys, args } of cases) {
    if (!(await page.title()).startsWith(file)) {
      await drop(page, file);
      await page.waitForFunction((f) => document.title.startsWith(f), file);
    }
    for (const k of keys) await page.keyboard.press(k);
    const [gif] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('g')]);
    assert.equal(gif.suggestedFilename(), file.replace(/\..*$/, '.gif'));
    const ours = await h.decodedFrames(page, fs.readFileSync(await gif.path()), 'image/gif');
    const theirs = await h.decodedFrames(page, h.vaskGif(file, ['--alpha', ...args]), 'image/gif');
    assert.equal(ours.length, theirs.length, `${file}: frames`);
    ours.forEach((f, i) => {
      assert.equal(f.duration, theirs[i].duration, `${file} frame ${i + 1}: duration`);
      h.samePixels(f.pixels, theirs[i].pixels, `${file} ${args.join(' ')} GIF frame ${i + 1}`);
    });
  }
  await page.context().close();
});

test('on a phone the buttons and a swipe step the frames', async () => {
  const page = await h.openPage(browser, `${server.url}index.html?file=samples/hero.gra`,
    { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 });
  await page.waitForSelector('#pane:not([hidden])');
  await page.tap('#next');
  await page.tap('#next');
  assert.equal(await frameNumber(page), 3);
  await page.tap('#mask');
  await expectRender(page, 'hero.gra', ['--frame', '3', '--mask'], 'tapped');
  // A swipe to the left is the next frame.
  await page.$eval('#pane', (c) => {
    const at = (type, x) => c.dispatchEvent(new PointerEvent(type, { pointerType: 'touch', clientX: x, clientY: 100, bubbles: true }));
    at('pointerdown', 200);
    at('pointerup', 100);
  });
  assert.equal(await frameNumber(page), 4);
  await page.context().close();
});

test('Help shows the viewer\'s help dialog', async () => {
  const page = await h.openPage(browser, `${server.url}index.html`);
  await page.click('#help');
  await page.waitForSelector('#dialog[open]');
  const text = await page.textContent('#dialog-body');
  assert.ok(text.includes('F2  : 無描画領域点滅(blink transparency color)'));
  assert.equal(await page.inputValue('#dialog-body input'), 'https://vaskview.invalid/');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#dialog', { state: 'hidden' });
  await page.context().close();
});
