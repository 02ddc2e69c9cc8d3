// A page of more entities than one frame draws, in headless Chromium: the same view gives the
// same pixels whatever frames its drawing was spread over (drawn again after a wheel step in and
// one out, and after a layer switched off and on), and while the view is dragged the parts it
// uncovers show the drawing (coarsely), not the bare ground.
//   node tests/view/same-pixels.mjs PAGE.html   (prints "ok ..." / "FAIL ..." lines)
import {resolve} from 'node:path';
import {differ, keepPixels, open, rested, sleep} from '../../tools/chromium.mjs';

const browser = await open();
let failed = 0;
const check = (what, good, detail) => {
  console.log((good ? 'ok   ' : 'FAIL ') + what + (good ? '' : ': ' + detail));
  if (!good) ++failed;
};
try {
  const page = await browser.page();
  const {send, evaluate, body} = page;
  const drawn = async () => Number(await body('drawn') || 0);
  const wheel = (x, y, dy) => send('Input.dispatchMouseEvent', {type: 'mouseWheel', x, y, deltaX: 0, deltaY: dy});
  const mouse = (type, x, y) => send('Input.dispatchMouseEvent', {type, x, y, button: 'left', clickCount: 1});
  await send('Page.navigate', {url: 'file://' + resolve(process.argv[2])});
  for (const t = Date.now(); Date.now() - t < 120000 && !(await body('ready')) && !(await body('errors'));) await sleep(50);
  check('the page opens and is drawn', Number(await body('drawnAt')) > 0 && await body('errors') === '',
    await body('errors'));
  await evaluate(keepPixels('first'));
  let n = await drawn();
  await wheel(750, 350, -120); await sleep(30); await wheel(750, 350, 120);
  await rested(page, n);
  await evaluate(keepPixels('again'));
  let d = await evaluate(differ('first', 'again'));
  check('one wheel step in and one out: the same pixels', d === 0, `${(d * 100).toFixed(2)} % differ`);
  for (const on of [false, true]) {
    n = await drawn();
    await evaluate(`(function () { const box = document.querySelector('input[data-ly]');
      box.checked = ${on}; box.dispatchEvent(new Event('change', {bubbles: true})); return true; })()`);
    await rested(page, n);
  }
  await evaluate(keepPixels('switched'));
  d = await evaluate(differ('first', 'switched'));
  check('a layer switched off and on: the same pixels', d === 0, `${(d * 100).toFixed(2)} % differ`);
  // Zoomed in, then dragged right by 300 pixels: the band on the left that the drag uncovers.
  for (let i = 0; i < 3; ++i) { await wheel(750, 350, -120); await sleep(30); }
  await rested(page, await drawn());
  const inked = `(function () { const c = document.querySelector('canvas.drawing');
    const px = c.getContext('2d', {willReadFrequently: true}).getImageData(20, 100, 260, 400).data;
    let n = 0; for (let i = 0; i < px.length; i += 4) if (px[i] < 200 || px[i + 1] < 200 || px[i + 2] < 200) ++n;
    return n; })()`;
  await mouse('mousePressed', 400, 350);
  for (let i = 1; i <= 10; ++i) { await send('Input.dispatchMouseEvent', {type: 'mouseMoved', x: 400 + 30 * i, y: 350, button: 'left'}); await sleep(20); }
  await sleep(40);
  const moving = await evaluate(inked);
  await mouse('mouseReleased', 700, 350);
  await rested(page, await drawn());
  const resting = await evaluate(inked);
  check('dragged: the uncovered band shows the drawing while it moves', resting > 1000 && moving > resting / 4,
    `${moving} inked pixels while moving, ${resting} at rest`);
} finally {
  browser.close();
}
process.exitCode = failed ? 1 : 0;
