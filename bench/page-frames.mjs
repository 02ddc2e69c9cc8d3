// Opens a kt53-view page in Debian's Chromium (headless, tools/chromium.mjs) and times every
// frame from the navigation on (requestAnimationFrame, installed before the page's own script)
// while it is opened, zoomed in and out, dragged, resized and a layer switched off and on again
// by real input events. Prints one JSON line: the first whole drawing shown, frame p95, frames
// over 100 ms, the longest frame, the longest frame of each phase (opening, the first zoom
// steps, the drags, the resize, the layer switch), and the share of pixels that differ between
// the opening's drawing and the same view drawn again after one wheel step in and one out about
// the middle.
//
//   node bench/page-frames.mjs PAGE.html [software|gpu]
//
// software: --disable-gpu (the canvas rastered by the processor); gpu: an emulated GPU
// (--use-angle=swiftshader), as on a machine whose browser accelerates 2D canvas.
import {resolve} from 'node:path';
import {differ, keepPixels, open, rested, sleep} from '../tools/chromium.mjs';

const file = resolve(process.argv[2]);
const mode = process.argv[3] || 'software';
const browser = await open({gpu: mode === 'gpu'});
const limit = setTimeout(() => { console.error('no result within 10 minutes'); process.exit(1); }, 600000);

async function main() {
  const page = await browser.page();
  const {send, evaluate, body} = page;
  // Every frame from the document's start, and the phases the driver marks.
  await send('Page.addScriptToEvaluateOnNewDocument', {source: `window.__frames = []; window.__phases = [];
    (function tick(t) { window.__frames.push(t); requestAnimationFrame(tick); })(performance.now());`});
  const mark = (name) => evaluate(`window.__phases.push([${JSON.stringify(name)}, performance.now()]); true`);
  await send('Page.navigate', {url: 'file://' + file});
  // The first drawing (an older kt53-view's page marks only that it is ready).
  for (const t = Date.now(); Date.now() - t < 300000 && !(await body('drawnAt')) && !(await body('ready')) &&
    !(await body('errors'));) await sleep(50);
  await rested(page, 0);
  const drawnAt = Number(await body('drawnAt') || await body('readyAt'));
  const input = (type, x, y, extra = {}) =>
    send('Input.dispatchMouseEvent', Object.assign({type, x, y, button: 'none'}, extra));
  const wheel = (x, y, dy) => input('mouseWheel', x, y, {deltaX: 0, deltaY: dy});
  const drawn = async () => Number(await body('drawn') || 0);
  // The same view again: one wheel step in and one out about the middle of the first view.
  await evaluate(keepPixels('__before'));
  let n = await drawn();
  await mark('same view');
  await wheel(600, 350, -120); await sleep(30); await wheel(600, 350, 120);
  await rested(page, n);
  await evaluate(keepPixels('__after'));
  const differs = await evaluate(differ('__before', '__after'));
  // Zoom in by steps about the middle, drag across, zoom out again, drag back.
  await mark('zoom');
  for (let i = 0; i < 15; ++i) { await wheel(700, 350, -120); await sleep(30); }
  await mark('drag');
  await input('mousePressed', 700, 350, {button: 'left', clickCount: 1});
  for (let i = 0; i < 25; ++i) { await input('mouseMoved', 700 - i * 12, 350 + i * 4, {button: 'left'}); await sleep(30); }
  await input('mouseReleased', 400, 450, {button: 'left', clickCount: 1});
  for (let i = 0; i < 15; ++i) { await wheel(600, 300, 120); await sleep(30); }
  await input('mousePressed', 500, 300, {button: 'left', clickCount: 1});
  for (let i = 0; i < 25; ++i) { await input('mouseMoved', 500 + i * 12, 300 - i * 4, {button: 'left'}); await sleep(30); }
  await input('mouseReleased', 800, 200, {button: 'left', clickCount: 1});
  await rested(page, await drawn());
  await mark('resize');
  n = await drawn();
  await send('Emulation.setDeviceMetricsOverride', {width: 1000, height: 600, deviceScaleFactor: 1, mobile: false});
  await sleep(300);
  await rested(page, n);
  await mark('layer');
  for (const on of [false, true]) {
    n = await drawn();
    await evaluate(`(function () { const box = document.querySelector('input[data-ly]');
      box.checked = ${on}; box.dispatchEvent(new Event('change', {bubbles: true})); return true; })()`);
    await sleep(100);
    await rested(page, n);
  }
  await mark('end');
  const frames = await evaluate('window.__frames');
  const phases = await evaluate('window.__phases');
  const gaps = [];
  for (let i = 1; i < frames.length; ++i) gaps.push([frames[i - 1], frames[i] - frames[i - 1]]);
  // The longest frame that began in [from, to).
  const longest = (from, to) => Math.round(Math.max(0, ...gaps.filter(([t]) => t >= from && t < to).map(([, g]) => g)));
  const at = (name) => phases.find(([p]) => p === name)[1];
  const sorted = gaps.map(([, g]) => g).sort((a, b) => a - b);
  const p95 = sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] : NaN;
  console.log(JSON.stringify({page: process.argv[2], mode, drawn_ms: Math.round(drawnAt), frame_p95_ms: Math.round(p95),
    frames_over_100ms: sorted.filter((g) => g > 100).length, longest_ms: Math.round(sorted[sorted.length - 1] || 0),
    open_ms: longest(0, at('same view')), first_zoom_ms: longest(at('zoom'), at('drag')),
    drag_ms: longest(at('drag'), at('resize')), resize_ms: longest(at('resize'), at('layer')),
    layer_ms: longest(at('layer'), at('end')), differ_pct: Math.round(differs * 1000) / 10, frames: sorted.length,
    errors: await body('errors')}));
}

main().catch((e) => { console.error(String(e)); process.exitCode = 1; }).finally(() => {
  clearTimeout(limit);
  browser.close();
});
