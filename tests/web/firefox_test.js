// The site in Debian's Firefox ESR, over WebDriver BiDi: the same frames and
// sounds as the desktop, and fingers' taps and drags as in Chromium.
'use strict';
const assert = require('node:assert/strict');
const {describe, test} = require('node:test');
const h = require('./harness');

const {GRID_TILE, SCOPE_TILE, START} = h;

const run = h.withSite(h.launchFirefox);

describe('Firefox', () => {
  test('every frame of a scripted game equals the desktop frame, and so do its sounds', () => h.playsWholeGame(run.browser, run.site));

  test('a tap shoots where it lands; in scope mode a dragged finger aims, and another finger fires there', async () => {
    const ref = h.runReference(h.script([...h.click(500, SCOPE_TILE), ['snap', 1000, 'setup'], ...h.click(1500, START),
                                         ['snap', 1900, 'countdown'], ['end', 2500]]));
    // The frame at its own size: a CSS pixel is a frame pixel.
    const page = await h.open(run.browser, run.site.url, {width: 800, height: 600});
    await page.touchscreen.tap(...SCOPE_TILE);
    await h.sleep(400);
    await h.assertSame(page, ref, 'setup', true);
    const gain = await page.evaluate(() => Module.sg.dragGain());
    const finger = await page.touchscreen.touchStart(700, 150);
    await finger.move(650, 150);
    await finger.move(Math.round(700 + (START[0] - SCOPE_TILE[0]) / gain), Math.round(150 + (START[1] - SCOPE_TILE[1]) / gain));
    await h.sleep(200);
    await page.touchscreen.tap(600, 100);  // far from the button the pointer is on
    await finger.end();
    // The countdown's first number shows for a second.
    await h.assertBecomes(page, ref, 'countdown', 900);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('a thumb resting on the black margin, creeping 15 px before each tap, takes nothing from the other hand\'s taps', async () => {
    const page = await h.open(run.browser, run.site.url, {width: 1000, height: 600});
    await h.tapsBesideRestingThumb(page, h.touches(page), [50, 300], 15);
    await page.close();
  });

  test('two thumbs whose taps overlap each press their own button, after a slow press that trembles by 2 px', async () => {
    const ref = h.runReference(h.script([...h.click(500, GRID_TILE), ...h.click(1000, [417, 564]), ...h.click(1200, [453, 564]),
                                         ['snap', 2000, 'setup'], ['end', 2500]]));
    // A margin beside the frame: a first tap asks for no full screen.
    const page = await h.open(run.browser, run.site.url, {width: 1000, height: 600});
    const at = (p) => h.pagePoint(page, ...p);
    const tile = await at(GRID_TILE);
    const press = await page.touchscreen.touchStart(...tile);
    await h.sleep(400);
    await press.move(tile[0] + 1, tile[1]);
    await press.move(tile[0] + 1, tile[1] + 1);
    await press.end();
    await h.sleep(400);
    // Durée + under the left thumb, Niveau − under the right one, down before the left one lifts.
    const left = await page.touchscreen.touchStart(...await at([417, 564]));
    const right = await page.touchscreen.touchStart(...await at([453, 564]));
    await left.end();
    await right.end();
    await h.sleep(400);
    await h.assertSame(page, ref, 'setup', true);
    await page.close();
  });
});
