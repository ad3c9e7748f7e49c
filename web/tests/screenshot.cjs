// Renews docs/screenshots/vaskview-web.png (scripts/build-web --screenshots):
// the page with the sample knight under a colouring scheme at 4×.
'use strict';
const path = require('node:path');
const h = require('./harness.cjs');

async function main() {
  const server = await h.serve();
  const browser = await h.launch();
  try {
    const page = await h.openPage(browser, `${server.url}index.html?file=samples/hero.gra`, { viewport: { width: 960, height: 560 } });
    await page.waitForSelector('#pane:not([hidden])');
    await page.selectOption('#scheme', '2');
    for (const k of ['ArrowRight', '+', '+', '+']) await page.keyboard.press(k);
    await page.hover('#pane', { position: { x: 120, y: 150 } });
    const out = path.join(__dirname, '..', '..', 'docs', 'screenshots', 'vaskview-web.png');
    await page.screenshot({ path: out });
    console.log(`wrote ${path.relative(process.cwd(), out)}`);
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
