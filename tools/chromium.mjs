// Debian's Chromium, headless, driven over its DevTools pipe (no package from npm): the page
// benchmark and the page tests open kt53-view's pages through it.
//
//   const browser = await open({gpu: false});
//   const page = await browser.page();            // {send, evaluate, body}
//   ...; browser.close();
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// gpu: an emulated GPU (--use-angle=swiftshader) in place of --disable-gpu. A fresh profile
// each time; the sandbox is left out only for root, where it cannot start.
export async function open({gpu = false, width = 1200, height = 700} = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'kt53-chromium-'));
  const flags = ['--headless', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--hide-scrollbars', '--force-device-scale-factor=1',
    `--window-size=${width},${height}`, '--remote-debugging-pipe', '--user-data-dir=' + profile,
    ...(gpu ? ['--use-angle=swiftshader'] : ['--disable-gpu']),
    ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])];
  const chrome = spawn('chromium', [...flags, 'about:blank'], {stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe']});
  let id = 0, buffer = '';
  const waiting = new Map();
  chrome.stdio[4].on('data', (chunk) => {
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
  // A browser that ends early fails what waits on it rather than leaving it waiting.
  chrome.on('exit', () => {
    for (const {fail} of waiting.values()) fail(new Error('chromium ended'));
    waiting.clear();
  });
  function send(method, params = {}, sessionId) {
    const m = {id: ++id, method, params};
    if (sessionId) m.sessionId = sessionId;
    chrome.stdio[3].write(JSON.stringify(m) + '\0');
    return new Promise((ok, fail) => waiting.set(m.id, {ok, fail}));
  }
  return {
    async page() {
      const {targetId} = await send('Target.createTarget', {url: 'about:blank'});
      const {sessionId} = await send('Target.attachToTarget', {targetId, flatten: true});
      const s = (method, params) => send(method, params, sessionId);
      const evaluate = async (expression) =>
        (await s('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true})).result.value;
      // A data- attribute of the page's body ('' while there is none).
      const body = (key) => evaluate(`document.body ? document.body.dataset.${key} || '' : ''`).catch(() => '');
      await s('Page.enable');
      return {send: s, evaluate, body};
    },
    close() {
      // The profile goes once the browser has ended (what it still writes then stays).
      chrome.on('exit', () => { try { rmSync(profile, {recursive: true, force: true, maxRetries: 5}); } catch (e) {} });
      chrome.kill();
    },
  };
}

// Waits (up to limit ms) until the page has shown more than `after` whole drawings and makes
// none, or makes none for a second; a page without the counter (an older kt53-view's) rests
// four seconds once it is ready.
export async function rested(page, after, limit = 300000) {
  const t = Date.now();
  while (Date.now() - t < limit) {
    await sleep(50);
    if (await page.body('errors')) return;
    if (await page.body('ready') && !(await page.body('drawn'))) { await sleep(4000); return; }
    const idle = !(await page.body('busy'));
    if (idle && (Number(await page.body('drawn') || 0) > after || Date.now() - t > 1000)) return;
  }
}

// The pixels of every view's canvas, as an expression the page evaluates (kept in window[name]).
export const keepPixels = (name) => `(function () { window[${JSON.stringify(name)}] = [];
  for (const c of document.querySelectorAll('canvas.drawing'))
    window[${JSON.stringify(name)}].push(c.getContext('2d', {willReadFrequently: true}).getImageData(0, 0, c.width, c.height).data);
  return true; })()`;
// The share of pixels that differ between two kept sets (1 when the canvases differ in size).
export const differ = (a, b) => `(function () { const x = window[${JSON.stringify(a)}], y = window[${JSON.stringify(b)}];
  let d = 0, n = 0;
  for (let k = 0; k < x.length; ++k) {
    if (!y[k] || x[k].length !== y[k].length) return 1;
    for (let i = 0; i < x[k].length; i += 4) {
      ++n;
      if (x[k][i] !== y[k][i] || x[k][i + 1] !== y[k][i + 1] || x[k][i + 2] !== y[k][i + 2] || x[k][i + 3] !== y[k][i + 3]) ++d;
    }
  }
  return n ? d / n : 0; })()`;
