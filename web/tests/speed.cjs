// Speed figures of the browser viewer in headless Chromium (scripts/build-web
// --speed): page load to the first frame on screen, and frames a second
// stepping through a 124-frame 800 × 600 container, each step one render in
// the module and one putImageData. Figures, not a test: nothing here fails
// on a slow machine.
'use strict';
const h = require('./harness.cjs');

const runs = 5;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const walk = h.movingGra(124, 800, 600);
  const server = await h.serve({ 'walk.gra': walk });
  const browser = await h.launch();
  try {
    for (const file of ['samples/hero.gra', 'walk.gra']) {
      const loads = [];
      const ready = [];
      for (let i = 0; i < runs; i++) {
        const context = await browser.newContext({ viewport: { width: 1100, height: 800 } });
        const page = await context.newPage();
        await page.goto(`${server.url}index.html?file=${file}`);
        await page.waitForFunction(() => window.vaskview && window.vaskview.painted() > 0);
        loads.push(await page.evaluate(() => window.vaskview.firstPaint()));
        ready.push(await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd));
        await context.close();
      }
      console.log(`load to first frame, ${file}: median ${median(loads).toFixed(0)} ms ` +
        `(min ${Math.min(...loads).toFixed(0)}, max ${Math.max(...loads).toFixed(0)}; load event ${median(ready).toFixed(0)} ms; ${runs} loads)`);
    }

    const context = await browser.newContext({ viewport: { width: 1100, height: 800 } });
    const page = await context.newPage();
    await page.goto(`${server.url}index.html?file=walk.gra`);
    await page.waitForFunction(() => window.vaskview && window.vaskview.painted() > 0);
    // As fast as the keys come: 123 steps forward and back, each drawn and put.
    const steps = [];
    for (let i = 0; i < runs; i++) {
      steps.push(await page.evaluate(() => {
        const press = (key) => document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
        const t0 = performance.now();
        for (let k = 0; k < 123; k++) press('ArrowRight');
        for (let k = 0; k < 123; k++) press('ArrowLeft');
        return (performance.now() - t0) / 246;
      }));
    }
    const ms = median(steps);
    console.log(`stepping through 124 frames of 800x600: ${(1000 / ms).toFixed(0)} frames a second ` +
      `(median ${ms.toFixed(2)} ms a frame: render, convert, putImageData; ${runs} runs of 246 steps)`);
    // One step an animation frame, as the screen shows them.
    const shown = await page.evaluate(() => new Promise((done) => {
      const press = (key) => document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
      let k = 0;
      let t0 = 0;
      const tick = (t) => {
        if (k === 0) t0 = t;
        if (k === 123) return done(123 / ((t - t0) / 1000));
        press('ArrowRight');
        k++;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    }));
    console.log(`one step an animation frame: ${shown.toFixed(0)} frames a second shown`);
    // Playback at the viewer's fastest, 30 a second, for three seconds.
    const played = await page.evaluate(() => new Promise((done) => {
      for (let k = 0; k < 20; k++) document.dispatchEvent(new KeyboardEvent('keydown', { key: ']', bubbles: true }));
      const before = window.vaskview.painted();
      document.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', bubbles: true }));
      setTimeout(() => {
        document.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', bubbles: true }));
        done((window.vaskview.painted() - before) / 3);
      }, 3000);
    }));
    console.log(`playback at 30 a second: ${played.toFixed(1)} frames a second painted`);
    await context.close();
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
