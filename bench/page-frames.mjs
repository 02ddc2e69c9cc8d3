// Opens a kt53-view page in Debian's Chromium (headless, software rendering) over the
// DevTools pipe, waits until the page is ready, then zooms and drags it with real input
// events while the page counts its frames with requestAnimationFrame. Prints one JSON line:
// load time (navigation to data-ready), frame p95, frames over 100 ms, the longest frame, the
// frames counted, and the time of one full drawing at once with its raster (as a resize or a
// layer switch asks for it).
//
//   node bench/page-frames.mjs PAGE.html
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';

const page = resolve(process.argv[2]);
const profile = mkdtempSync(join(tmpdir(), 'kt53-frames-'));
const chrome = spawn('chromium', [
  '--headless', '--no-sandbox', '--disable-gpu', '--use-gl=swiftshader', '--hide-scrollbars',
  '--force-device-scale-factor=1', '--window-size=1200,700', '--remote-debugging-pipe',
  '--user-data-dir=' + profile, 'about:blank'], {stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe']});
const toChrome = chrome.stdio[3], fromChrome = chrome.stdio[4];
let id = 0, buffer = '';
const waiting = new Map();
fromChrome.on('data', (chunk) => {
  buffer += chunk.toString('utf8');
  let end;
  while ((end = buffer.indexOf('\0')) >= 0) {
    const msg = JSON.parse(buffer.slice(0, end));
    buffer = buffer.slice(end + 1);
    if (msg.id && waiting.has(msg.id)) {
      const {ok, fail} = waiting.get(msg.id);
      waiting.delete(msg.id);
      if (msg.error) fail(new Error(JSON.stringify(msg.error))); else ok(msg.result);
    }
  }
});
// A browser that ends early fails the run rather than leaving it waiting.
chrome.on('exit', () => {
  for (const {fail} of waiting.values()) fail(new Error('chromium ended'));
  waiting.clear();
});
const limit = setTimeout(() => { console.error('no result within 10 minutes'); process.exit(1); }, 600000);
function send(method, params = {}, sessionId) {
  const m = {id: ++id, method, params};
  if (sessionId) m.sessionId = sessionId;
  toChrome.write(JSON.stringify(m) + '\0');
  return new Promise((ok, fail) => waiting.set(m.id, {ok, fail}));
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
  const {targetId} = await send('Target.createTarget', {url: 'about:blank'});
  const {sessionId} = await send('Target.attachToTarget', {targetId, flatten: true});
  const s = (method, params) => send(method, params, sessionId);
  const evaluate = async (expression) =>
    (await s('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true})).result.value;
  await s('Page.enable');
  const started = Date.now();
  await s('Page.navigate', {url: 'file://' + page});
  let ready = false;
  while (!ready && Date.now() - started < 600000) {
    await sleep(20);
    try { ready = await evaluate("document.body && document.body.dataset.ready === '1'"); } catch (e) {}
    if (await evaluate("Boolean(document.body && document.body.dataset.errors)").catch(() => false)) break;
  }
  // The load: from the navigation's start to the moment the page said it was ready.
  const load = await evaluate("Number(document.body.dataset.readyAt || 0) || performance.now()");
  await evaluate(`window.__frames = []; (function tick(t) { window.__frames.push(t);
    requestAnimationFrame(tick); })(performance.now()); true`);
  const input = (type, x, y, extra = {}) =>
    s('Input.dispatchMouseEvent', Object.assign({type, x, y, button: 'none'}, extra));
  // Zoom in by steps about the middle, drag across, zoom out again, drag back.
  for (let i = 0; i < 15; ++i) { await input('mouseWheel', 700, 350, {deltaX: 0, deltaY: -120}); await sleep(30); }
  await input('mousePressed', 700, 350, {button: 'left', clickCount: 1});
  for (let i = 0; i < 25; ++i) { await input('mouseMoved', 700 - i * 12, 350 + i * 4, {button: 'left'}); await sleep(30); }
  await input('mouseReleased', 400, 450, {button: 'left', clickCount: 1});
  for (let i = 0; i < 15; ++i) { await input('mouseWheel', 600, 300, {deltaX: 0, deltaY: 120}); await sleep(30); }
  await input('mousePressed', 500, 300, {button: 'left', clickCount: 1});
  for (let i = 0; i < 25; ++i) { await input('mouseMoved', 500 + i * 12, 300 - i * 4, {button: 'left'}); await sleep(30); }
  await input('mouseReleased', 800, 200, {button: 'left', clickCount: 1});
  await sleep(4000);  // the view rests: its drawing is made again, slice by slice, in these frames
  const frames = await evaluate('window.__frames');
  // One full drawing at once, as a resize asks for it: from the frame that asks until its
  // pixels can be read back (which waits for the raster).
  const full = await evaluate(`new Promise((ok) => requestAnimationFrame((t0) => {
    window.dispatchEvent(new Event('resize'));
    requestAnimationFrame(() => requestAnimationFrame(() => {
      for (const c of document.querySelectorAll('canvas')) c.getContext('2d').getImageData(0, 0, 1, 1);
      ok(performance.now() - t0);
    }));
  }))`);
  const gaps = [];
  for (let i = 1; i < frames.length; ++i) gaps.push(frames[i] - frames[i - 1]);
  gaps.sort((a, b) => a - b);
  const p95 = gaps.length ? gaps[Math.min(gaps.length - 1, Math.floor(gaps.length * 0.95))] : NaN;
  const errors = await evaluate("document.body.dataset.errors || ''");
  console.log(JSON.stringify({page: process.argv[2], load_ms: Math.round(load), frame_p95_ms: Math.round(p95),
    frames_over_100ms: gaps.filter((g) => g > 100).length, longest_ms: Math.round(gaps[gaps.length - 1] || 0), full_draw_ms: Math.round(full),
    frames: gaps.length, errors}));
}

main().catch((e) => { console.error(String(e)); process.exitCode = 1; }).finally(() => {
  clearTimeout(limit);
  chrome.on('exit', () => rmSync(profile, {recursive: true, force: true, maxRetries: 5}));
  chrome.kill();
});
