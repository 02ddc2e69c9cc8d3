// Unit tests of the page's logic that is not drawing (app/view/page/model.js), run by
// `node --test tests/view/`.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const P = require('../../app/view/page/model.js');

// [base64, size] as kt53-view packs bytes: deflated with zlib's header.
const pack = (bytes) => [zlib.deflateSync(Buffer.from(bytes), {level: 1}).toString('base64'), bytes.length];

test('inflate: what zlib deflated comes back byte for byte', async () => {
  const cases = [new Uint8Array(0), new TextEncoder().encode('平面 / 外形 "x"\n'),
    Uint8Array.from({length: 300000}, (_, i) => (i * 7919) % 251)];
  for (const bytes of cases) assert.deepEqual(await P.inflate(pack(bytes)), bytes);
});

test('inflate: damaged data and a browser without DecompressionStream are told apart', async () => {
  const packed = pack(new Uint8Array([1, 2, 3, 4]));
  await assert.rejects(P.inflate([packed[0], 5]), /damaged: 4 bytes of 5/);
  await assert.rejects(P.inflate(['AAAA', 3]), (e) => !(e instanceof P.Unsupported));
  const saved = globalThis.DecompressionStream;
  globalThis.DecompressionStream = undefined;
  try {
    await assert.rejects(P.inflate(packed), P.Unsupported);
  } finally {
    globalThis.DecompressionStream = saved;
  }
});

test('aligned copies bytes at any offset into a buffer of 4-byte values', () => {
  const u = new Uint8Array([9, 1, 0, 0, 0, 2, 0, 0, 0]).subarray(1);
  assert.deepEqual(Array.from(new Int32Array(P.aligned(u))), [1, 2]);
});

// A small drawing in normalised units: entity 0 a segment, 1 an arc, 2 nothing drawn, 3 a
// triangle, 4 a text, 5 a dot, 6 a segment across the whole drawing.
function drawing() {
  const st = Int32Array.from([0x01, 0x0102, 0x00, 0x10000 | 0x12, 0x20000, 0x03, 0x04]);
  const p = Float32Array.from([
    P.SEG, 0, 0xff, -0.4, -0.4, -0.3, -0.4,
    P.ARC, 1, 0xff00, 0.2, 0.2, 0.05, 0.05, 0, 0, Math.PI / 2,
    P.POLY, 3, 0xff0000, 3, 0, 0, 0.1, 0, 0, 0.1,
    P.TEXT, 4, 0, -0.2, 0.3, 1, 0, 0.1, 0.02, 0, 0,
    P.DOT, 5, 0, 0.45, -0.45,
    P.SEG, 6, 0, -0.5, 0.5, 0.5, -0.5,
  ]);
  return P.model(p, st, ['text'], 'host', P.paintTable());
}

test('model: each entity\'s primitives, box and paint', () => {
  const m = drawing();
  assert.equal(m.n, 7);
  assert.deepEqual(Array.from(m.first), [0, 1, 2, 2, 3, 4, 5, 6]);
  const box = (e) => Array.from(m.box.subarray(4 * e, 4 * e + 4)).map((v) => Math.round(v * 1000) / 1000);
  assert.deepEqual(box(0), [-0.4, -0.4, -0.3, -0.4]);
  assert.deepEqual(box(1), [0.15, 0.15, 0.25, 0.25]);  // an arc's box: its whole ellipse
  assert.deepEqual(box(2), [Infinity, Infinity, -Infinity, -Infinity]);
  assert.deepEqual(box(4), [-0.2, 0.3, -0.1, 0.32]);
});

test('query: the entities whose box meets a rectangle, each once and in order', () => {
  const m = drawing(), out = new Int32Array(m.n);
  const cases = [
    {what: 'the whole drawing', r: [-0.5, -0.5, 0.5, 0.5], want: [0, 1, 2, 3, 4, 5, 6]},
    {what: 'beyond the drawing', r: [-2, -2, 2, 2], want: [0, 1, 2, 3, 4, 5, 6]},
    {what: 'the arc\'s corner', r: [0.24, 0.24, 0.3, 0.3], want: [1, 6]},
    {what: 'the top right: the long segment\'s box', r: [0.3, 0.3, 0.5, 0.5], want: [6]},
    {what: 'the bottom left', r: [-0.5, -0.5, -0.35, -0.35], want: [0, 6]},
    {what: 'a point on the triangle', r: [0.01, 0.01, 0.01, 0.01], want: [3, 6]},
    {what: 'the dot', r: [0.44, -0.46, 0.46, -0.44], want: [5, 6]},
  ];
  for (const c of cases) {
    const n = P.query(m, c.r[0], c.r[1], c.r[2], c.r[3], out);
    assert.deepEqual(Array.from(out.subarray(0, n)), c.want, c.what);
  }
});

test('query: a grid of many entities finds every one in its own cell, a long one once', () => {
  // 5000 short segments on a grid, then one diagonal across the drawing.
  const N = 5001, p = new Float32Array(7 * N), st = new Int32Array(N);
  const at = (e) => [(e % 100) / 100 - 0.495, Math.floor(e / 100) / 50 - 0.49];
  for (let e = 0; e < N - 1; ++e) {
    const [x, y] = at(e);
    p.set([P.SEG, e, 0, x, y, x + 0.001, y], 7 * e);
  }
  p.set([P.SEG, N - 1, 0, -0.5, -0.5, 0.5, 0.5], 7 * (N - 1));
  const m = P.model(p, st, [], 'host', P.paintTable()), out = new Int32Array(N);
  assert.ok(m.G > 4);
  assert.deepEqual(Array.from(m.big), [N - 1]);
  for (const e of [0, 99, 2500, 4999]) {
    const [x, y] = at(e);
    const n = P.query(m, x, y - 0.001, x + 0.0005, y + 0.001, out);
    assert.deepEqual(Array.from(out.subarray(0, n)), [e, N - 1], `entity ${e}`);  // the diagonal's box is all
  }
  const n = P.query(m, -0.2, -0.5, 0.3, 0.5, out);
  assert.equal(Array.from(out.subarray(0, n)).filter((e) => e === N - 1).length, 1);
});

test('primDist: the distance from a point to what each primitive draws', () => {
  const m = drawing(), at = (e) => m.po[m.first[e]];
  const cases = [
    {what: 'on the segment', e: 0, x: -0.35, y: -0.4, d: 0},
    {what: 'above the segment', e: 0, x: -0.35, y: -0.3, d: 0.1},
    {what: 'beyond the segment\'s end', e: 0, x: -0.2, y: -0.4, d: 0.1},
    {what: 'on the arc at 45 degrees', e: 1, x: 0.2 + 0.05 * Math.SQRT1_2, y: 0.2 + 0.05 * Math.SQRT1_2, d: 0},
    {what: 'the arc\'s centre', e: 1, x: 0.2, y: 0.2, d: 0.05},
    {what: 'below the arc\'s sweep', e: 1, x: 0.25, y: 0.1, d: 0.1},
    {what: 'inside the triangle', e: 3, x: 0.02, y: 0.02, d: 0},
    {what: 'outside the triangle', e: 3, x: -0.1, y: 0.05, d: 0.1},
    {what: 'inside the text\'s box', e: 4, x: -0.15, y: 0.31, d: 0},
    {what: 'the dot', e: 5, x: 0.45, y: -0.4, d: 0.05},
  ];
  for (const c of cases) assert.ok(Math.abs(P.primDist(m.p, at(c.e), c.x, c.y) - c.d) < 1e-4, c.what);
});

test('nearest: the nearest entity the switches let through, within the tolerance', () => {
  const m = drawing(), found = new Int32Array(m.n), all = () => true;
  assert.equal(P.nearest(m, -0.35, -0.39, 0.02, all, found), 0);
  assert.equal(P.nearest(m, -0.35, -0.3, 0.02, all, found), -1);
  // Inside the triangle, near the long segment: the triangle, unless its class is hidden.
  assert.equal(P.nearest(m, 0.01, 0.005, 0.02, all, found), 3);
  assert.equal(P.nearest(m, 0.01, 0.005, 0.02, (st) => P.classOf(st) !== P.ADDED, found), 6);
});

test('style words: layer, line type and change class', () => {
  const st = 0x20000 | (5 << 8) | 0x1f;
  assert.deepEqual([P.layerOf(st), P.lineTypeOf(st), P.classOf(st)], [0x1f, 5, P.REMOVED]);
  assert.equal(P.layerId(0x1f), '1-F');
  assert.equal(P.layerNumber('1-F'), 0x1f);
  for (const bad of ['1-f', '10-1', '1F', '', '1-F ']) assert.equal(P.layerNumber(bad), -1, bad);
});

test('pens: every pen stands out at least 3 to 1 from either ground, its hue kept on white', () => {
  for (let r = 0; r < 256; r += 17) for (let g = 0; g < 256; g += 17) for (let b = 0; b < 256; b += 17) {
    const rgb = r | (g << 8) | (b << 16);
    const white = P.penRgb(rgb, false), black = P.penRgb(rgb, true);
    assert.ok(P.contrast(white, [255, 255, 255]) >= 2.95, `${r} ${g} ${b} on white: ${white}`);
    assert.ok(P.contrast(black, [0, 0, 0]) >= 3, `${r} ${g} ${b} on black: ${black}`);
    const k = Math.max(r, g, b) ? Math.max(...white) / Math.max(r, g, b) : 1;
    for (let i = 0; i < 3; ++i) assert.ok(Math.abs(white[i] - [r, g, b][i] * k) <= 1, `${r} ${g} ${b} hue: ${white}`);
  }
  // As the page test samples them: colour 4 darkened on white, black lifted on black.
  assert.deepEqual(P.penRgb(192 | (192 << 8), false), [154, 154, 0]);
  assert.deepEqual(P.penRgb(192 | (192 << 8), true), [192, 192, 0]);
  assert.deepEqual(P.penRgb(0, true), [204, 204, 204]);
});

test('paintColour: the change view paints added and removed in their class colours', () => {
  const red = 255;
  assert.equal(P.paintColour(red, P.ADDED, true, false), '#00a000');
  assert.equal(P.paintColour(red, P.REMOVED, true, true), '#e00020');
  assert.equal(P.paintColour(red, P.UNCHANGED, true, false), 'rgb(255,0,0)');
  assert.equal(P.paintColour(red, P.ADDED, false, false), 'rgb(255,0,0)');
  assert.equal(P.classAlpha(P.UNCHANGED, true), 0.25);
  assert.equal(P.classAlpha(P.UNCHANGED, false), 1);
  assert.equal(P.classAlpha(P.ADDED, true), 1);
});

test('parseAddress: each part alone, a malformed one ignored', () => {
  const none = {overlay: false, changes: false, dark: false, hide: [], classes: null, probe: null};
  const cases = [
    {hash: '', want: {}},
    {hash: '#overlay&changes&dark', want: {overlay: true, changes: true, dark: true}},
    {hash: '#hide=0-1,1-2,zz,1-%32', want: {hide: ['0-1', '1-2', '1-2']}},
    {hash: '#classes=1', want: {classes: [false, true, false]}},
    {hash: '#classes=', want: {classes: [false, false, false]}},
    {hash: '#probe=20,40', want: {probe: [20, 40]}},
    {hash: '#probe=20', want: {}},
    {hash: '#probe=20,abc', want: {}},
    {hash: '#probe=1e999,0', want: {}},
    {hash: '#%&hide=1-2&probe=20,40', want: {hide: ['1-2'], probe: [20, 40]}},
    {hash: '#hide=1-2,%ZZ&x=%E3%81&dark', want: {hide: ['1-2'], dark: true}},
    {hash: '#ch%61nges', want: {changes: true}},
  ];
  for (const c of cases) assert.deepEqual(P.parseAddress(c.hash), Object.assign({}, none, c.want), c.hash);
});

test('dumpLine: the frame\'s pieces with the values between them', () => {
  const frames = [[''], ['index ', ' kind "circle" fields {cx ', ' cr ', '}']];
  assert.equal(P.dumpLine(frames, [1, 3, 20, 10]), 'index 3 kind "circle" fields {cx 20 cr 10}');
  assert.equal(P.dumpLine(frames, [0]), '');
  assert.deepEqual(P.lineStarts('a\nbc\n\nd'), [0, 2, 5, 6]);
});

test('nameAt: a block\'s name stays whole in its view, beside its mark', () => {
  // A name 30 wide, 11 high, on a canvas of 200 x 100: its baseline's start.
  const cases = [
    {what: 'room everywhere: above right', x: 100, y: 50, want: [106, 44]},
    {what: 'at the right edge (the divider): left of the mark', x: 180, y: 50, want: [144, 44]},
    {what: 'at the top: below the mark', x: 100, y: 10, want: [106, 27]},
    {what: 'top right corner: below and left', x: 190, y: 5, want: [154, 22]},
    {what: 'no room either side: right as usual', x: 20, y: 50, W: 40, want: [26, 44]},
  ];
  for (const c of cases) assert.deepEqual(P.nameAt(c.x, c.y, 30, 11, c.W || 200, 100), c.want, c.what);
});
