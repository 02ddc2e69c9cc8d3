#include "app/view/Page.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/svg/Svg.h"
#include "exchange/Bounds.h"
#include "exchange/Diff.h"
#include "exchange/Shapes.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"

namespace kt53::view {

// The page draws with the SVG writer's pieces.
using svg::AppendNumber;
using svg::AppendXml;
using svg::DisplayColour;
using svg::LayerCounts;

namespace {

// The content security policy keeps the page from reaching anything outside itself.
constexpr const char* kHead = R"(<!DOCTYPE html>
<html lang="ja"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<title>kt53-view: )";

constexpr const char* kStyle = R"(</title><style>
html,body{margin:0;height:100%;font:13px sans-serif}
body{display:grid;grid-template-columns:300px 1fr;grid-template-rows:28px 1fr;height:100vh}
header{grid-column:1/3;padding:5px 8px;background:#eee;border-bottom:1px solid #ccc;white-space:nowrap;overflow:hidden}
aside{overflow:auto;border-right:1px solid #ccc;padding:4px}
#views{position:relative;display:flex;min-height:0;min-width:0}
.view{flex:1;position:relative;min-width:0;background:#fff}
.view+.view{border-left:1px solid #ccc}
.title{position:absolute;left:4px;top:2px;color:#555;pointer-events:none;z-index:1}
canvas.drawing{position:absolute;left:0;top:0;width:100%;height:100%;cursor:grab;touch-action:none}
body.dark .view{background:#000}body.dark .title{color:#aaa}
.c1 b,th.c1{color:#00a000}.c2 b,th.c2{color:#e00020}#classes{margin:2px 0 6px}
#comments td{vertical-align:top}.undrawn{color:#a00}h4{margin:8px 0 2px}
#views.overlay .view{position:absolute;left:0;top:0;right:0;bottom:0;border:0}
#views.overlay #v1{background:transparent;pointer-events:none}
#views.overlay #v1 .title{top:18px}
table{border-collapse:collapse}td,th{padding:0 4px;text-align:left}td.n{text-align:right}
pre#info{white-space:pre-wrap;word-break:break-all;font-size:11px}
)";

constexpr const char* kScript = R"JS(<script>
(function () {
  'use strict';
  const body = document.body;
  window.addEventListener('error', function (e) {
    body.dataset.errors = (body.dataset.errors || '') + String(e.message) + '\n';
  });
  const data = JSON.parse(document.getElementById('kt53-data').textContent);
  const canvases = Array.from(document.querySelectorAll('canvas.drawing'));
  const info = document.getElementById('info');
  const views = document.getElementById('views');
  const HEX = '0123456789ABCDEF';
  // Drawing points map into [-0.5, 0.5] about the extent's centre (halves first: no overflow).
  const NCX = data.norm[0], NCY = data.norm[1], NH = data.norm[2];
  const nx = function (x) { return (x / 2 - NCX / 2) / NH; };
  const ny = function (y) { return (y / 2 - NCY / 2) / NH; };
  // Values after the three of each primitive's head (type, entity, colour), by type.
  const SIZE = [4, 7, -1, 4, 15, 2, 2, 8, 3, 4];
  const SEG = 0, ARC = 1, POLY = 2, BAND = 3, ROUND = 4, DOT = 5, MARK = 6, TEXT = 7, BLOCK = 8, DIM = 9;
  // Inks in the order they are painted.
  const FILL = 0, BANDINK = 1, STROKE = 2, ENDMARK = 3, DOTINK = 4, MARKINK = 5, BLOCKINK = 6, TEXTBOX = 7, PIXEL = 8;
  const INK_OF = [STROKE, STROKE, FILL, BANDINK, FILL, DOTINK, MARKINK, TEXTBOX, BLOCKINK, STROKE];
  // Dash patterns in screen pixels for the host's line types 2 to 9; others draw solid.
  const DASH = {2: [6, 3], 3: [2, 3], 4: [1, 5], 5: [12, 3, 2, 3], 6: [18, 4, 3, 4], 7: [12, 3, 2, 3, 2, 3], 8: [18, 4, 3, 4, 3, 4], 9: [3, 6]};
  const PERIOD = {};
  for (const k in DASH) PERIOD[k] = DASH[k].reduce(function (a, b) { return a + b; }, 0);
  const ADDED = '#00a000', REMOVED = '#e00020';

  // The page's arrays and lines come deflated: [base64, size]. Blocks may be stored, of the
  // fixed codes or of codes the block describes, as a deflater chooses.
  const LBASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258];
  const LEXT = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
  const DBASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577];
  const DEXT = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13];
  const ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];
  // A table of codes from their lengths: the next `max` bits as they come (lowest first) give
  // the symbol and its length.
  function codes(lens) {
    let max = 1;
    for (let i = 0; i < lens.length; ++i) max = Math.max(max, lens[i]);
    const count = new Int32Array(16), next = new Int32Array(16), t = new Int32Array(1 << max);
    for (let i = 0; i < lens.length; ++i) count[lens[i]]++;
    count[0] = 0;
    for (let b = 1, c = 0; b < 16; ++b) { c = (c + count[b - 1]) << 1; next[b] = c; }
    for (let s = 0; s < lens.length; ++s) {
      const l = lens[s];
      if (!l) continue;
      let c = next[l]++, r = 0;
      for (let i = 0; i < l; ++i, c >>= 1) r = (r << 1) | (c & 1);
      for (let f = r; f < t.length; f += 1 << l) t[f] = s | (l << 16);
    }
    return {t: t, max: max, mask: (1 << max) - 1};
  }
  const FIXED = (function () {
    const l = new Uint8Array(288);
    l.fill(8, 0, 144); l.fill(9, 144, 256); l.fill(7, 256, 280); l.fill(8, 280, 288);
    return [codes(l), codes(new Uint8Array(30).fill(5))];
  })();
  function unpack(packed) {
    const s = atob(packed[0]), src = new Uint8Array(s.length + 8);
    for (let i = 0; i < s.length; ++i) src[i] = s.charCodeAt(i);
    const out = new Uint8Array(packed[1] + 4 - packed[1] % 4);
    let pos = 0, acc = 0, n = 0, o = 0;
    const need = function (k) { while (n < k) { acc |= src[pos++] << n; n += 8; } };
    const take = function (k) { need(k); const v = acc & ((1 << k) - 1); acc >>>= k; n -= k; return v; };
    const sym = function (h) { need(h.max); const e = h.t[acc & h.mask]; acc >>>= e >> 16; n -= e >> 16; return e & 0xFFFF; };
    // Blocks follow one another until the one marked last has ended.
    for (let last = 0; !last && pos < s.length + 4;) {
      last = take(1);
      const type = take(2);
      if (type === 0) {
        take(n & 7);
        const len = take(16);
        take(16);
        for (let i = 0; i < len && o < out.length; ++i) out[o++] = take(8);
        continue;
      }
      let lit = FIXED[0], dist = FIXED[1];
      if (type === 2) {
        const nlit = take(5) + 257, ndist = take(5) + 1, ncl = take(4) + 4;
        const cl = new Uint8Array(19), lens = new Uint8Array(nlit + ndist);
        for (let i = 0; i < ncl; ++i) cl[ORDER[i]] = take(3);
        const h = codes(cl);
        for (let i = 0; i < lens.length;) {
          const c = sym(h);
          if (c < 16) { lens[i++] = c; continue; }
          const prev = c === 16 && i > 0 ? lens[i - 1] : 0;
          let r = c === 16 ? 3 + take(2) : c === 17 ? 3 + take(3) : 11 + take(7);
          for (; r > 0 && i < lens.length; --r) lens[i++] = prev;
        }
        lit = codes(lens.subarray(0, nlit));
        dist = codes(lens.subarray(nlit));
      }
      for (;;) {
        const c = sym(lit);
        if (c < 256) { out[o++] = c; continue; }
        if (c === 256 || c > 285 || o >= out.length) break;
        const len = LBASE[c - 257] + take(LEXT[c - 257]);
        const dc = sym(dist), d = DBASE[dc] + take(DEXT[dc]);
        for (let i = 0; i < len; ++i, ++o) out[o] = out[o - d];
      }
    }
    return out.subarray(0, packed[1]);
  }
  function bytes(packed) {
    const u = unpack(packed);
    return u.buffer.slice(u.byteOffset, u.byteOffset + u.byteLength);
  }
  const utf8 = new TextDecoder();

  // A view's arrays: its primitives, each entity's primitives, box and paint, and a grid of
  // cells over the drawing for pointing and for drawing only what is in view.
  const paintKeys = new Map(), paints = [];
  function paintOf(ink, cls, ltp, rgb) {
    const key = ((ink * 4 + cls) * 256 + ltp) * 16777216 + rgb;
    let id = paintKeys.get(key);
    if (id === undefined) {
      id = paints.length;
      paintKeys.set(key, id);
      paints.push({ink: ink, cls: cls, ltp: ltp, rgb: rgb});
    }
    return id;
  }
  function model(v) {
    v.texts = JSON.parse(utf8.decode(unpack(v.texts)));
    const p = new Float32Array(bytes(v.prims));
    const st = new Int32Array(bytes(v.styles));
    const n = st.length;
    let count = 0;
    for (let i = 0; i < p.length; i += 3 + (p[i] === POLY ? 1 + 2 * p[i + 3] : SIZE[p[i]])) ++count;
    const po = new Int32Array(count), pp = new Int32Array(count);
    const first = new Int32Array(n + 1).fill(-1);
    const box = new Float32Array(4 * n);
    for (let e = 0; e < n; ++e) { box[4 * e] = box[4 * e + 1] = Infinity; box[4 * e + 2] = box[4 * e + 3] = -Infinity; }
    function add(e, x, y, r) {
      const b = 4 * e;
      if (x - r < box[b]) box[b] = x - r;
      if (y - r < box[b + 1]) box[b + 1] = y - r;
      if (x + r > box[b + 2]) box[b + 2] = x + r;
      if (y + r > box[b + 3]) box[b + 3] = y + r;
    }
    for (let i = 0, q = 0; i < p.length; ++q) {
      const t = p[i], e = p[i + 1], a = i + 3, s = st[e];
      po[q] = i;
      pp[q] = paintOf(INK_OF[t], (s >> 16) & 3, (s >> 8) & 255, p[i + 2]);
      if (first[e] < 0) first[e] = q;
      if (t === SEG || t === BAND || t === DIM) { add(e, p[a], p[a + 1], 0); add(e, p[a + 2], p[a + 3], 0); }
      else if (t === ARC || t === ROUND) { const o = t === ROUND ? a + 1 : a; add(e, p[o], p[o + 1], Math.max(p[o + 2], p[o + 3])); }
      else if (t === POLY) { for (let k = 0; k < p[a]; ++k) add(e, p[a + 1 + 2 * k], p[a + 2 + 2 * k], 0); }
      else if (t === TEXT) {
        const ux = p[a + 2], uy = p[a + 3], l = p[a + 4], h = p[a + 5];
        add(e, p[a], p[a + 1], 0); add(e, p[a] + ux * l, p[a + 1] + uy * l, 0);
        add(e, p[a] - uy * h, p[a + 1] + ux * h, 0); add(e, p[a] + ux * l - uy * h, p[a + 1] + uy * l + ux * h, 0);
      } else add(e, p[a], p[a + 1], 0);
      i = a + (t === POLY ? 1 + 2 * p[a] : SIZE[t]);
    }
    // The entities' primitive ranges: [first[e], first[e + 1]) once the gaps are filled.
    first[n] = count;
    for (let e = n - 1; e >= 0; --e) if (first[e] < 0) first[e] = first[e + 1];
    const G = Math.max(1, Math.min(1024, Math.ceil(Math.sqrt(n / 2))));
    const cell = function (u) { return Math.max(0, Math.min(G - 1, Math.floor((u + 0.5) * G))); };
    const cnt = new Int32Array(G * G + 1), big = [];
    const span = new Int32Array(4 * n);
    for (let e = 0; e < n; ++e) {
      const b = 4 * e;
      if (!(box[b] <= box[b + 2])) { span[b] = -1; continue; }
      const x0 = cell(box[b]), y0 = cell(box[b + 1]), x1 = cell(box[b + 2]), y1 = cell(box[b + 3]);
      span[b] = x0; span[b + 1] = y0; span[b + 2] = x1; span[b + 3] = y1;
      if ((x1 - x0 + 1) * (y1 - y0 + 1) > 16) { big.push(e); span[b] = -2; continue; }
      for (let y = y0; y <= y1; ++y) for (let x = x0; x <= x1; ++x) ++cnt[y * G + x + 1];
    }
    for (let c = 0; c < G * G; ++c) cnt[c + 1] += cnt[c];
    const ids = new Int32Array(cnt[G * G]), fill = cnt.slice(0, G * G);
    for (let e = 0; e < n; ++e) {
      const b = 4 * e;
      if (span[b] < 0) continue;
      for (let y = span[b + 1]; y <= span[b + 3]; ++y) for (let x = span[b]; x <= span[b + 2]; ++x) ids[fill[y * G + x]++] = e;
    }
    return {p: p, st: st, n: n, po: po, pp: pp, first: first, box: box, G: G, cell: cell, cnt: cnt, ids: ids,
      big: Int32Array.from(big), seen: new Uint32Array(n), stamp: 0, texts: v.texts, label: v.label,
      widths: new Float32Array(v.texts.length).fill(-1), lines: null};
  }
  const models = data.views.map(model);

  // Entities whose box meets the rectangle (normalised units), each once.
  function query(m, u0, v0, u1, v1, out) {
    let n = 0;
    if (u0 <= -0.5 && v0 <= -0.5 && u1 >= 0.5 && v1 >= 0.5) {
      for (let e = 0; e < m.n; ++e) out[n++] = e;
      return n;
    }
    const stamp = ++m.stamp;
    const take = function (e) {
      if (m.seen[e] === stamp) return;
      m.seen[e] = stamp;
      const b = 4 * e;
      if (m.box[b] > u1 || m.box[b + 2] < u0 || m.box[b + 1] > v1 || m.box[b + 3] < v0) return;
      out[n++] = e;
    };
    for (let i = 0; i < m.big.length; ++i) take(m.big[i]);
    const x0 = m.cell(u0), x1 = m.cell(u1), y0 = m.cell(v0), y1 = m.cell(v1);
    for (let y = y0; y <= y1; ++y) for (let x = x0; x <= x1; ++x) {
      const c = y * m.G + x;
      for (let i = m.cnt[c]; i < m.cnt[c + 1]; ++i) take(m.ids[i]);
    }
    if (n > 1) out.subarray(0, n).sort();
    return n;
  }

  // The view: s pixels per normalised unit; (ox, oy) the normalised point at the panels' top
  // left corner (v up). Resizing keeps both, so the drawing does not jump.
  let s = 1, ox = 0, oy = 0, frame = 0;
  const hidden = new Set();
  const shown = [true, true, true];
  let changes = false, dark = false;
  function size(c) {
    const r = c.getBoundingClientRect();
    return [Math.max(Math.round(r.width), 1), Math.max(Math.round(r.height), 1)];
  }
  function fit() {
    let u0 = Infinity, v0 = Infinity, u1 = -Infinity, v1 = -Infinity;
    for (const m of models) for (let e = 0; e < m.n; ++e) {
      const b = 4 * e;
      if (!(m.box[b] <= m.box[b + 2])) continue;
      u0 = Math.min(u0, m.box[b]); v0 = Math.min(v0, m.box[b + 1]);
      u1 = Math.max(u1, m.box[b + 2]); v1 = Math.max(v1, m.box[b + 3]);
    }
    if (!(u0 <= u1)) { u0 = -0.5; v0 = -0.5; u1 = 0.5; v1 = 0.5; }
    const w = Math.max(u1 - u0, 1e-6) * 1.06, h = Math.max(v1 - v0, 1e-6) * 1.06;
    const [W, H] = size(canvases[0]);
    s = Math.min(W / w, H / h);
    ox = (u0 + u1) / 2 - W / s / 2;
    oy = (v0 + v1) / 2 + H / s / 2;
  }
  // Zoom is clamped to what 32-bit coordinates resolve, the origin to the drawing's reach.
  function clampView() {
    s = Math.min(Math.max(s, 1e-3), 1e8);
    ox = Math.min(Math.max(ox, -1e3), 1e3);
    oy = Math.min(Math.max(oy, -1e3), 1e3);
  }

  const css = new Map();
  function colour(rgb, cls) {
    if (changes && cls === 1) return ADDED;
    if (changes && cls === 2) return REMOVED;
    const key = rgb + (dark ? 0x1000000 : 0);
    let c = css.get(key);
    if (c === undefined) {
      let r = rgb & 255, g = (rgb >> 8) & 255, b = (rgb >> 16) & 255;
      if (dark) {
        // Dark pens would vanish on black: each is lifted toward white as far as it is dark.
        const l = (0.299 * r + 0.587 * g + 0.114 * b) / 255;
        if (l < 0.45) {
          const t = (0.45 - l) / 0.45 * 0.8;
          r += (255 - r) * t; g += (255 - g) * t; b += (255 - b) * t;
        }
      } else {
        // Light pens would fade into white: each is darkened, its hue kept, until it stands
        // out from the ground at least 3 to 1 (relative luminance at most 0.3).
        const lin = function (v) { v /= 255; return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
        const lum = function (f) { return 0.2126 * lin(r * f) + 0.7152 * lin(g * f) + 0.0722 * lin(b * f); };
        if (lum(1) > 0.3) {
          let lo = 0, hi = 1;
          for (let i = 0; i < 20; ++i) { const m = (lo + hi) / 2; if (lum(m) > 0.3) hi = m; else lo = m; }
          r *= lo; g *= lo; b *= lo;
        }
      }
      c = 'rgb(' + Math.round(r) + ',' + Math.round(g) + ',' + Math.round(b) + ')';
      css.set(key, c);
    }
    return c;
  }

  let buffer = new Int32Array(1024), occupied = new Uint8Array(0);
  function ground(k, ctx) {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    if (k === 0 || !views.classList.contains('overlay')) {
      ctx.fillStyle = dark ? '#000' : '#fff';
      ctx.fillRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    }
  }
  // The entities of view k in view, into list (grown as needed); their number.
  function inView(k, c) {
    const m = models[k];
    const [W, H] = size(c);
    if (c.width !== W || c.height !== H) { c.width = W; c.height = H; }
    if (buffer.length < m.n) buffer = new Int32Array(m.n);
    return query(m, ox, oy - H / s, ox + W / s, oy, buffer);
  }
  function draw(k) {
    const c = canvases[k], n = inView(k, c), ctx = c.getContext('2d');
    ground(k, ctx);
    if (occupied.length < c.width * c.height) occupied = new Uint8Array(c.width * c.height);
    else occupied.fill(0, 0, c.width * c.height);
    paintRange(k, ctx, buffer, 0, n, occupied);
  }
  // Paints the entities list[j0, j1) of view k onto ctx; occupied marks the pixels that
  // entities smaller than a pixel have taken.
  function paintRange(k, ctx, list, j0, j1, occupied) {
    const m = models[k], p = m.p, W = ctx.canvas.width, H = ctx.canvas.height;
    const X = function (u) { return (u - ox) * s; }, Y = function (v) { return (oy - v) * s; };
    const paths = [];
    const path = function (paint, dashed) {
      const i = 2 * paint + dashed;
      return paths[i] || (paths[i] = new Path2D());
    };
    const texts = [];
    for (let j = j0; j < j1; ++j) {
      const e = list[j], st = m.st[e];
      if (hidden.has(st & 255)) continue;
      const cls = (st >> 16) & 3;
      if (changes && !shown[cls]) continue;
      const b = 4 * e, q0 = m.first[e], q1 = m.first[e + 1];
      if (q0 === q1) continue;
      const wpx = (m.box[b + 2] - m.box[b]) * s, hpx = (m.box[b + 3] - m.box[b + 1]) * s;
      const t0 = p[m.po[q0]];
      if (wpx < 1 && hpx < 1 && t0 !== DOT && t0 !== MARK && t0 !== BLOCK) {
        // Smaller than a pixel: one pixel, the first entity there paints it.
        const px = Math.floor(X(m.box[b])), py = Math.floor(Y(m.box[b + 3]));
        if (px < 0 || py < 0 || px >= W || py >= H || occupied[py * W + px]) continue;
        occupied[py * W + px] = 1;
        const pt = paints[m.pp[q0]];
        path(paintOf(PIXEL, pt.cls, 0, pt.rgb), 0).rect(px, py, 1, 1);
        continue;
      }
      const dashed = DASH[(st >> 8) & 255] && Math.max(wpx, hpx) >= 2 * PERIOD[(st >> 8) & 255] ? 1 : 0;
      for (let q = q0; q < q1; ++q) {
        const i = m.po[q], t = p[i], a = i + 3;
        // Fills close their outlines themselves: closePath on a long Path2D costs time that
        // grows with the path.
        const g = path(m.pp[q], dashed);
        if (t === SEG || t === BAND || t === DIM) {
          g.moveTo(X(p[a]), Y(p[a + 1])); g.lineTo(X(p[a + 2]), Y(p[a + 3]));
          if (t === DIM) {
            const pt = paints[m.pp[q]], d = path(paintOf(ENDMARK, pt.cls, 0, pt.rgb), 0);
            for (const o of [a, a + 2]) { d.moveTo(X(p[o]) + 3, Y(p[o + 1])); d.arc(X(p[o]), Y(p[o + 1]), 3, 0, 2 * Math.PI); }
          }
        } else if (t === ARC) {
          arc(g, p, a, false, true);
        } else if (t === POLY) {
          const cnt = p[a];
          for (let r = 0; r < cnt; ++r) (r === 0 ? g.moveTo : g.lineTo).call(g, X(p[a + 1 + 2 * r]), Y(p[a + 2 + 2 * r]));
        } else if (t === ROUND) {
          const rk = p[a];
          if (rk === 2) { g.moveTo(X(p[a + 1]), Y(p[a + 2])); arc(g, p, a + 1, true, false); }
          else arc(g, p, a + 1, false, false);
          if (rk === 4) arc(g, p, a + 8, true, false, true);
        } else if (t === DOT || t === MARK || t === BLOCK) {
          const x = X(p[a]), y = Y(p[a + 1]);
          if (t === DOT) { g.moveTo(x + 2.5, y); g.arc(x, y, 2.5, 0, 2 * Math.PI); }
          else { const r = t === MARK ? 3.5 : 4.5; g.rect(x - r, y - r, 2 * r, 2 * r); }
          if (t === BLOCK) texts.push(k, q);
        } else if (t === TEXT) {
          if (p[a + 5] * s >= 4 && texts.length < 20000) { texts.push(k, q); continue; }
          // Too small to read: its box, until zoomed.
          const ux = p[a + 2], uy = p[a + 3], l = p[a + 4], h = p[a + 5];
          g.moveTo(X(p[a]), Y(p[a + 1])); g.lineTo(X(p[a] + ux * l), Y(p[a + 1] + uy * l));
          g.lineTo(X(p[a] + ux * l - uy * h), Y(p[a + 1] + uy * l + ux * h)); g.lineTo(X(p[a] - uy * h), Y(p[a + 1] + ux * h));
        }
      }
    }
    // Arc from its start counter-clockwise (y up) over its sweep; reversed for a ring's inside.
    function arc(g, p, o, joined, open, back) {
      const cx = X(p[o]), cy = Y(p[o + 1]), rx = p[o + 2] * s, ry = p[o + 3] * s, tl = p[o + 4];
      const a0 = p[o + 5], a1 = a0 + p[o + 6];
      const from = back ? a1 : a0;
      const sx = cx + rx * Math.cos(from) * Math.cos(tl) - ry * Math.sin(from) * Math.sin(tl);
      const sy = cy - (rx * Math.cos(from) * Math.sin(tl) + ry * Math.sin(from) * Math.cos(tl));
      if (!joined && !back) g.moveTo(sx, sy);
      if (back) g.lineTo(sx, sy);
      g.ellipse(cx, cy, rx, ry, -tl, back ? -a1 : -a0, back ? -a0 : -a1, !back);
    }
    const order = [];
    for (let i = 0; i < paths.length; ++i) if (paths[i]) order.push(i);
    order.sort(function (x, y) { return paints[x >> 1].ink - paints[y >> 1].ink || x - y; });
    for (const i of order) {
      const pt = paints[i >> 1], g = paths[i];
      const col = colour(pt.rgb, pt.cls);
      ctx.globalAlpha = changes && pt.cls === 0 ? 0.25 : (pt.ink === BLOCKINK ? 0.6 : pt.ink === TEXTBOX ? 0.45 : 1);
      ctx.setLineDash((i & 1) ? DASH[pt.ltp] : []);
      if (pt.ink === STROKE || pt.ink === BANDINK) {
        ctx.strokeStyle = col; ctx.lineWidth = pt.ink === BANDINK ? 2 : 1; ctx.stroke(g);
      } else {
        ctx.fillStyle = col; ctx.fill(g);
      }
    }
    ctx.setLineDash([]);
    ctx.textBaseline = 'alphabetic';
    for (let j = 0; j < texts.length; j += 2) {
      const q = texts[j + 1], i = m.po[q], a = i + 3, pt = paints[m.pp[q]];
      ctx.globalAlpha = changes && pt.cls === 0 ? 0.25 : 1;
      ctx.fillStyle = colour(pt.rgb, pt.cls);
      if (p[i] === BLOCK) {
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.font = '11px IPAGothic,"Noto Sans CJK JP",sans-serif';
        ctx.fillText(m.texts[p[a + 2]], X(p[a]) + 6, Y(p[a + 1]) - 6);
        continue;
      }
      const ti = p[a + 6], str = m.texts[ti];
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.font = '100px IPAGothic,"Noto Sans CJK JP",sans-serif';
      if (m.widths[ti] < 0) m.widths[ti] = ctx.measureText(str).width;
      const ux = p[a + 2], uy = -p[a + 3], h = p[a + 5] * s / 100;
      const w = m.widths[ti] > 0 && p[a + 4] > 0 ? p[a + 4] * s / m.widths[ti] : h;
      ctx.setTransform(ux * w, uy * w, -uy * h, ux * h, X(p[a]), Y(p[a + 1]));
      ctx.fillText(str, 0, 0);
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
  }
  // While the view moves, each frame shows the last full drawing moved and scaled, and the
  // drawing is made again once the view rests: a frame stays cheap at any size.
  const snaps = canvases.map(function () { return {c: document.createElement('canvas'), s: 0, ox: 0, oy: 0}; });
  let settle = 0, moveFrame = 0;
  function snapshot(k) {
    const c = canvases[k], sn = snaps[k];
    sn.c.width = c.width; sn.c.height = c.height;
    sn.c.getContext('2d').drawImage(c, 0, 0);
    sn.s = s; sn.ox = ox; sn.oy = oy;
  }
  function drawAll() {
    frame = 0;
    job = null;
    clampView();
    for (let k = 0; k < models.length; ++k) { draw(k); snapshot(k); }
  }
  function sketch() {
    moveFrame = 0;
    clampView();
    for (let k = 0; k < models.length; ++k) {
      const c = canvases[k], sn = snaps[k], ctx = c.getContext('2d');
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      ctx.clearRect(0, 0, c.width, c.height);
      if (k === 0 || !views.classList.contains('overlay')) {
        ctx.fillStyle = dark ? '#000' : '#fff';
        ctx.fillRect(0, 0, c.width, c.height);
      }
      const f = s / sn.s;
      ctx.drawImage(sn.c, (sn.ox - ox) * s, (oy - sn.oy) * s, sn.c.width * f, sn.c.height * f);
    }
  }
  function later() { if (!frame) frame = requestAnimationFrame(drawAll); }
  // Once the view rests, the drawing is made again off screen a slice of about 25 ms a frame,
  // and shown when it is whole, so that no frame waits for all of a large drawing.
  let job = null;
  function settled() {
    clampView();
    job = models.map(function (m, k) {
      const c = canvases[k], n = inView(k, c), work = document.createElement('canvas');
      work.width = c.width; work.height = c.height;
      const ctx = work.getContext('2d', {willReadFrequently: true});
      ground(k, ctx);
      return {k: k, ctx: ctx, list: buffer.slice(0, n), n: n, j: 0, occupied: new Uint8Array(c.width * c.height)};
    });
    requestAnimationFrame(slice);
  }
  function slice() {
    if (!job) return;
    const t0 = performance.now();
    for (const v of job) {
      while (v.j < v.n && performance.now() - t0 < 25) {
        const j1 = Math.min(v.n, v.j + 4000);
        paintRange(v.k, v.ctx, v.list, v.j, j1, v.occupied);
        v.j = j1;
        v.ctx.getImageData(0, 0, 1, 1);  // the slice's pixels now, not all at the end
      }
    }
    if (job.some(function (v) { return v.j < v.n; })) { requestAnimationFrame(slice); return; }
    for (const v of job) {
      const ctx = canvases[v.k].getContext('2d');
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
      ctx.drawImage(v.ctx.canvas, 0, 0);
      snapshot(v.k);
    }
    job = null;
  }
  // A switch draws a large drawing again in slices, the old one shown meanwhile; a small one
  // at once.
  const sliced = models.reduce(function (a, m) { return a + m.n; }, 0) > 100000;
  function redraw() {
    if (!sliced) { later(); return; }
    clearTimeout(settle);
    settled();
  }
  function moving() {
    job = null;
    if (!moveFrame) moveFrame = requestAnimationFrame(sketch);
    clearTimeout(settle);
    settle = setTimeout(settled, 150);
  }
  window.addEventListener('resize', later);

  // Layers: one switch each, for the same layer in every view.
  function setLayer(id, on) {
    const n = HEX.indexOf(id[0]) * 16 + HEX.indexOf(id[2]);
    if (on) hidden.delete(n); else hidden.add(n);
    const box = document.querySelector('input[data-ly="' + id + '"]');
    if (box) box.checked = on;
    body.dataset.hidden = Array.from(hidden).sort(function (a, b) { return a - b; })
      .map(function (n) { return HEX[n >> 4] + '-' + HEX[n & 15]; }).join(',');
    redraw();
  }
  document.getElementById('layers').addEventListener('change', function (e) {
    if (e.target.dataset.ly) setLayer(e.target.dataset.ly, e.target.checked);
  });
  function toggle(id, on, apply) {
    const box = document.getElementById(id);
    if (box) box.checked = on;
    apply(on);
    redraw();
  }
  function watch(id, apply) {
    const box = document.getElementById(id);
    if (box) box.addEventListener('change', function () { toggle(id, box.checked, apply); });
  }
  const setOverlay = function (on) { views.classList.toggle('overlay', on); };
  const setChanges = function (on) { changes = on; body.classList.toggle('changes', on); };
  const setDark = function (on) { dark = on; body.classList.toggle('dark', on); };
  watch('overlay', setOverlay);
  watch('changes', setChanges);
  watch('dark', setDark);
  const classes = document.getElementById('classes');
  function setClass(c, on) {
    shown[c] = on;
    const box = document.querySelector('input[data-class="' + c + '"]');
    if (box) box.checked = on;
    redraw();
  }
  if (classes) classes.addEventListener('change', function (e) {
    if (e.target.dataset.class) setClass(Number(e.target.dataset.class), e.target.checked);
  });

  // Pointing: the entity nearest the point within a few pixels, searched in the grid.
  function segDist(x, y, a, b, c, d) {
    const vx = c - a, vy = d - b, l2 = vx * vx + vy * vy;
    const t = l2 > 0 ? Math.max(0, Math.min(1, ((x - a) * vx + (y - b) * vy) / l2)) : 0;
    return Math.hypot(x - a - t * vx, y - b - t * vy);
  }
  function arcPoints(p, o, out) {
    const cx = p[o], cy = p[o + 1], rx = p[o + 2], ry = p[o + 3], tl = p[o + 4], a0 = p[o + 5], sw = p[o + 6];
    for (let i = 0; i <= 64; ++i) {
      const t = a0 + sw * i / 64;
      out.push(cx + rx * Math.cos(t) * Math.cos(tl) - ry * Math.sin(t) * Math.sin(tl),
        cy + rx * Math.cos(t) * Math.sin(tl) + ry * Math.sin(t) * Math.cos(tl));
    }
    return out;
  }
  // Distance from (x, y) to a closed (filled) or open outline of points.
  function outline(x, y, pts, closed) {
    let d = Infinity, inside = false;
    const n = pts.length / 2;
    for (let i = 0; i < n - (closed ? 0 : 1); ++i) {
      const j = (i + 1) % n, a = pts[2 * i], b = pts[2 * i + 1], c = pts[2 * j], e = pts[2 * j + 1];
      d = Math.min(d, segDist(x, y, a, b, c, e));
      if (closed && ((b > y) !== (e > y)) && x < a + (y - b) * (c - a) / (e - b)) inside = !inside;
    }
    return inside ? 0 : d;
  }
  function primDist(p, i, x, y) {
    const t = p[i], a = i + 3;
    if (t === SEG || t === BAND || t === DIM) return segDist(x, y, p[a], p[a + 1], p[a + 2], p[a + 3]);
    if (t === ARC) return outline(x, y, arcPoints(p, a, []), false);
    if (t === POLY) return outline(x, y, Array.from(p.subarray(a + 1, a + 1 + 2 * p[a])), true);
    if (t === ROUND) {
      const pts = arcPoints(p, a + 1, p[a] === 2 ? [p[a + 1], p[a + 2]] : []);
      return p[a] === 4 ? Math.min(outline(x, y, pts, true), outline(x, y, arcPoints(p, a + 8, []), false)) : outline(x, y, pts, true);
    }
    if (t === TEXT) {
      const ux = p[a + 2], uy = p[a + 3], l = p[a + 4], h = p[a + 5], x0 = p[a], y0 = p[a + 1];
      return outline(x, y, [x0, y0, x0 + ux * l, y0 + uy * l, x0 + ux * l - uy * h, y0 + uy * l + ux * h, x0 - uy * h, y0 + ux * h], true);
    }
    return Math.hypot(x - p[a], y - p[a + 1]);
  }
  // An entity's line of kt53-dump: its frame's pieces with its values between them.
  function line(m, k, e) {
    if (!m.lines) {
      const text = utf8.decode(unpack(JSON.parse(document.getElementById('info' + k).textContent))), starts = [0];
      for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) starts.push(i + 1);
      m.lines = {text: text, starts: starts};
    }
    const r = JSON.parse(m.lines.text.slice(m.lines.starts[e], m.lines.starts[e + 1] - 1));
    const f = data.frames[r[0]];
    let t = f[0];
    for (let i = 1; i < f.length; ++i) t += r[i] + f[i];
    return t;
  }
  const near = new Int32Array(4096);
  function nearest(k, x, y, tol) {
    const m = models[k];
    let best = -1, bd = Infinity;
    const found = near.length >= m.n ? near : (m.near || (m.near = new Int32Array(m.n)));
    const n = query(m, x - tol, y - tol, x + tol, y + tol, found);
    for (let j = 0; j < n; ++j) {
      const e = found[j];
      const st = m.st[e];
      if (hidden.has(st & 255) || (changes && !shown[(st >> 16) & 3])) continue;
      for (let q = m.first[e]; q < m.first[e + 1]; ++q) {
        const d = primDist(m.p, m.po[q], x, y);
        if (d < bd) { bd = d; best = e; }
      }
    }
    return bd <= tol ? best : -1;
  }
  function probe(x, y, which) {
    const found = [];
    for (const k of which) {
      const e = nearest(k, x, y, 5 / s);
      if (e >= 0) found.push(models[k].label + ': ' + line(models[k], k, e));
    }
    info.textContent = found.length ? found.join('\n') : 'Point at an entity.';
  }
  function viewsAt(c) {
    return views.classList.contains('overlay') ? models.map(function (_, k) { return k; }) : [Number(c.dataset.view)];
  }
  function at(c, cx, cy) {
    const r = c.getBoundingClientRect();
    return [ox + (cx - r.left) / s, oy - (cy - r.top) / s];
  }

  let drag = null, pending = null, hoverFrame = 0;
  for (const c of canvases) {
    c.addEventListener('wheel', function (e) {
      e.preventDefault();
      const [u, v] = at(c, e.clientX, e.clientY), r = c.getBoundingClientRect();
      s /= e.deltaY > 0 ? 1.25 : 0.8;
      clampView();
      ox = u - (e.clientX - r.left) / s;
      oy = v + (e.clientY - r.top) / s;
      moving();
    }, {passive: false});
    c.addEventListener('pointerdown', function (e) {
      drag = {x: e.clientX, y: e.clientY, ox: ox, oy: oy};
      try { c.setPointerCapture(e.pointerId); } catch (err) {}
    });
    c.addEventListener('pointermove', function (e) {
      if (drag) {
        ox = drag.ox - (e.clientX - drag.x) / s;
        oy = drag.oy + (e.clientY - drag.y) / s;
        moving();
        return;
      }
      pending = [c, e.clientX, e.clientY];
      if (!hoverFrame) hoverFrame = requestAnimationFrame(function () {
        hoverFrame = 0;
        const [u, v] = at(pending[0], pending[1], pending[2]);
        probe(u, v, viewsAt(pending[0]));
      });
    });
    c.addEventListener('pointerup', function () { drag = null; });
  }

  // The address may carry a view: #overlay&changes&dark&hide=0-1,1-2&classes=1,2&probe=x,y
  // (a point of the drawing, looked up in every view). Each name and each value is decoded
  // alone, so that a malformed escape costs itself only.
  function decoded(t) { try { return decodeURIComponent(t); } catch (e) { return null; } }
  let probeAt = null;
  fit();
  for (const raw of location.hash.slice(1).split('&')) {
    const eq = raw.indexOf('=');
    const key = decoded(eq < 0 ? raw : raw.slice(0, eq));
    const items = eq < 0 ? [] : raw.slice(eq + 1).split(',').map(decoded);
    if (key === 'overlay') toggle('overlay', true, setOverlay);
    if (key === 'changes') toggle('changes', true, setChanges);
    if (key === 'dark') toggle('dark', true, setDark);
    if (key === 'hide') for (const id of items) if (id !== null && /^[0-9A-F]-[0-9A-F]$/.test(id)) setLayer(id, false);
    if (key === 'classes') for (let c = 0; c < 3; ++c) setClass(c, items.indexOf(String(c)) >= 0);
    if (key === 'probe' && items.length === 2 && items.every(function (v) { return v !== null; })) probeAt = items.map(Number);
  }
  if (frame) { cancelAnimationFrame(frame); frame = 0; }
  drawAll();
  if (probeAt && probeAt.every(isFinite)) probe(nx(probeAt[0]), ny(probeAt[1]), models.map(function (_, k) { return k; }));
  // Each view's transform from the drawing's (x, -y) to the window, for tests and tools.
  body.dataset.ctm = JSON.stringify(canvases.map(function (c) {
    const r = c.getBoundingClientRect(), a = s / 2 / NH;
    return [a, 0, 0, a, r.left - s * (NCX / 2 / NH + ox), r.top + s * (oy + NCY / 2 / NH)];
  }));
  body.dataset.readyAt = String(performance.now());
  body.dataset.ready = '1';
})();
</script>
</body></html>
)JS";

void Html(std::string& out, std::u16string_view s) { AppendXml(out, ToUtf8(s)); }

// A JSON string that is safe inside a script element: no "</script>", no line separators.
void JsonString(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == 0xE2 && i + 2 < utf8.size() && utf8[i + 1] == '\x80' &&
               (utf8[i + 2] == '\xA8' || utf8[i + 2] == '\xA9')) {
      out += utf8[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// A value of the dump's text as the script's data: a plain decimal that the script prints
// back as the same characters (at most 15 significant digits, no exponent either way, no
// trailing zero) as a JSON number, anything else as a JSON string.
void DataValue(std::string& out, std::string_view text) {
  const std::string_view t = text.substr(text.starts_with('-') ? 1 : 0);
  const size_t dot = t.find('.');
  const std::string_view whole = t.substr(0, dot);
  const std::string_view part = dot == std::string_view::npos ? "" : t.substr(dot + 1);
  const auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const size_t lead = whole == "0" ? std::min(part.find_first_not_of('0'), part.size()) : 0;
  const bool plain =
      !whole.empty() && digits(whole) && digits(part) && (whole == "0" || whole[0] != '0') &&
      (dot == std::string_view::npos || (!part.empty() && part.back() != '0')) && text != "-0" &&
      lead < 6 && (whole == "0" ? part.size() - lead : whole.size() + part.size()) <= 15;
  if (plain) {
    out += text;
  } else {
    JsonString(out, text);
  }
}

// Each entity as kt53-dump lists it, kept small: the text around the values once per frame
// (one per kind: the names of its fields), and per entity its frame and values; the script
// joins them when the pointer is over the entity. Frames are numbered as they first appear.
class Lines {
 public:
  // Appends [frame, values...] for the entity at index.
  void Add(std::string& out, const TJGdata& jg, int32_t index) {
    const std::optional<EntityRef> ref = EntityAt(jg, index);
    size_t kind = ref ? static_cast<size_t>(Code(ref->kind)) : 0;
    Sink sink(ids_[kind] == kNone);
    if (!ref || !WriteEntityLine(jg, *ref, sink)) {
      kind = 0;  // no record: the empty frame
      sink.frame = {std::string()};
    }
    if (ids_[kind] == kNone) {
      ids_[kind] = frames_.size();
      frames_.push_back(std::move(sink.frame));
    }
    out += '[';
    out += std::to_string(ids_[kind]);
    out += sink.values;
    out += ']';
  }

  void WriteFrames(std::string& out) const {
    out += '[';
    for (size_t k = 0; k < frames_.size(); ++k) {
      if (k != 0) out += ',';
      out += '[';
      for (size_t i = 0; i < frames_[k].size(); ++i) {
        if (i != 0) out += ',';
        JsonString(out, frames_[k][i]);
      }
      out += ']';
    }
    out += ']';
  }

 private:
  // The values as the script's data, each after a comma; the frame only while it is new.
  struct Sink final : EntityLineSink {
    explicit Sink(bool keep_frame) : keep(keep_frame) {
      if (keep) frame.emplace_back();
    }
    void Text(std::string_view piece) override {
      if (keep) frame.back() += piece;
    }
    void Value(std::string_view value) override {
      values += ',';
      DataValue(values, value);
      if (keep) frame.emplace_back();
    }
    bool keep;
    std::vector<std::string> frame;
    std::string values;
  };

  static constexpr size_t kNone = SIZE_MAX;
  // The frame of each kind by its code; 0: an entity without a record.
  std::array<size_t, kEntityKindCount + 1> ids_ = [] {
    std::array<size_t, kEntityKindCount + 1> a{};
    a.fill(kNone);
    return a;
  }();
  std::vector<std::vector<std::string>> frames_;
};

std::string LayerId(size_t i) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[i / 16], '-', kHex[i % 16]};
}

// "group name / layer name" from the first view that names either.
std::string LayerLabel(const std::vector<const TJGdata*>& views, size_t i) {
  for (const TJGdata* jg : views) {
    const std::u16string* g = EntryAt(jg->LGrpName, i / 16);
    const std::u16string* l = EntryAt(jg->LayName, i);
    if ((g == nullptr || g->empty()) && (l == nullptr || l->empty())) continue;
    std::string out;
    if (g != nullptr) Html(out, *g);
    out += " / ";
    if (l != nullptr) Html(out, *l);
    return out;
  }
  return {};
}

// What the script draws, per primitive: its type, its entity's number in the view, its colour
// value, then its values. Coordinates and lengths are the file's, moved to the extent's centre
// and divided by its size, so that every one fits a 32-bit float whatever the drawing holds.
enum Prim : int32_t {
  kSegment = 0,  // x1 y1 x2 y2
  kArc = 1,      // cx cy rx ry tilt start sweep (radians, counter-clockwise, y up)
  kPolygon = 2,  // n, then n corners (counter-clockwise)
  kBand = 3,     // x1 y1 x2 y2: a two-point solid
  kRound = 4,    // region kind, the outer arc, the inner arc (7 values each)
  kDot = 5,      // x y
  kMark = 6,     // x y
  kText = 7,     // x y ux uy length height, text number, 1 for a dimension's text
  kBlock = 8,    // x y, name number
  kDimLine = 9,  // x1 y1 x2 y2, drawn with a mark at each end
};

// The extent's centre and half its larger side, so that a drawing of any size maps into
// [-0.5, 0.5]; halves are taken first, so that no difference overflows.
struct Norm {
  double cx = 0, cy = 0, h = 0.5;
  explicit Norm(const kt53::Box& b) {
    if (b.empty()) return;
    cx = b.x1 / 2 + b.x2 / 2;
    cy = b.y1 / 2 + b.y2 / 2;
    h = std::max(b.x2 / 2 - b.x1 / 2, b.y2 / 2 - b.y1 / 2);
    if (!(h > 0) || !std::isfinite(h)) h = std::max(std::fabs(cx), 1.0) / 2;
  }
  float X(double x) const { return Clamp((x / 2 - cx / 2) / h); }
  float Y(double y) const { return Clamp((y / 2 - cy / 2) / h); }
  float L(double l) const { return Clamp(l / 2 / h); }
  static float Clamp(double v) {
    return std::isfinite(v) ? static_cast<float>(std::clamp(v, -1e30, 1e30)) : 0.0f;
  }
};

constexpr double kRad = 3.14159265358979323846 / 180.0;

// One view's drawing as arrays for the script.
struct Drawn {
  std::vector<float> prims;
  std::vector<int32_t> styles;     // per entity: layer | line type << 8 | change << 16
  std::vector<int32_t> indices;    // per entity: its index position
  std::vector<std::string> texts;  // strings of texts and block names, UTF-8
  std::vector<int32_t> undrawn;    // index positions of entities that cannot be drawn
  LayerCounts counts{};
};

class Emitter {
 public:
  Emitter(const TJGdata& jg, const Norm& n, Drawn& out) : jg_(jg), n_(n), out_(out) {}

  template <class R>
  void Entity(EntityRef ref, const R& rec, Change change) {
    const Shapes sh = ShapesOf(rec);
    const size_t layer = static_cast<size_t>((rec.att.LGrp & 15) * 16 + (rec.att.Lay & 15));
    ++out_.counts[layer];
    if (!sh.drawable) {
      out_.undrawn.push_back(ref.index);
      return;
    }
    entity_ = static_cast<float>(out_.styles.size());
    int32_t ltp = rec.att.Ltp;
    int32_t col = rec.att.Col;
    if constexpr (std::is_same_v<R, TJwwEntDim>) {
      ltp = rec.lin.att.Ltp;
      col = rec.lin.att.Col;
    }
    out_.styles.push_back(static_cast<int32_t>(layer) | (std::clamp(ltp, 0, 255) << 8) |
                          (static_cast<int32_t>(change) << 16));
    out_.indices.push_back(ref.index);
    const int32_t pen = DisplayColour(jg_, col);
    if (sh.region) Region(*sh.region, SolidColour(rec, pen));
    if (sh.segment) {
      const Segment& g = *sh.segment;
      Head(std::is_same_v<R, TJwwEntDim> ? kDimLine : kSegment, pen,
           {n_.X(g.x1), n_.Y(g.y1), n_.X(g.x2), n_.Y(g.y2)});
    }
    if (sh.arc) {
      Head(kArc, pen, {});
      Arc(*sh.arc);
    }
    if (sh.dot) Head(kDot, pen, {n_.X(sh.dot->x), n_.Y(sh.dot->y)});
    if (sh.mark) Head(kMark, pen, {n_.X(sh.mark->x), n_.Y(sh.mark->y)});
    if (sh.text && !sh.text->text.empty()) {
      const TextBox& t = *sh.text;
      int32_t text_col = col;
      if constexpr (std::is_same_v<R, TJwwEntDim>) text_col = rec.txt.att.Col;
      Head(kText, DisplayColour(jg_, text_col),
           {n_.X(t.x), n_.Y(t.y), static_cast<float>(t.ux), static_cast<float>(t.uy),
            n_.L(t.length), n_.L(t.height), static_cast<float>(out_.texts.size()),
            std::is_same_v<R, TJwwEntDim> ? 1.0f : 0.0f});
      out_.texts.push_back(ToUtf8(t.text));
    }
    if (sh.insert) {
      Head(kBlock, pen,
           {n_.X(sh.insert->x), n_.Y(sh.insert->y), static_cast<float>(out_.texts.size())});
      out_.texts.push_back(ToUtf8(sh.insert->name));
    }
  }

 private:
  // A solid of colour 10 carries its own colour value; any other takes its pen colour.
  template <class R>
  static int32_t SolidColour(const R& rec, int32_t pen) {
    if constexpr (requires { rec.Color; }) {
      return rec.att.Col == 10 ? rec.Color : pen;
    } else {
      return pen;
    }
  }

  void Head(Prim type, int32_t rgb, std::initializer_list<float> values) {
    out_.prims.push_back(static_cast<float>(type));
    out_.prims.push_back(entity_);
    out_.prims.push_back(static_cast<float>(rgb & 0xFFFFFF));
    out_.prims.insert(out_.prims.end(), values);
  }

  void Arc(const EllipseArc& a) {
    out_.prims.insert(
        out_.prims.end(),
        {n_.X(a.cx), n_.Y(a.cy), n_.L(a.rx), n_.L(a.ry), static_cast<float>(a.tilt * kRad),
         static_cast<float>(a.start * kRad), static_cast<float>(a.sweep * kRad)});
  }

  void Region(const kt53::Region& r, int32_t rgb) {
    if (r.kind == RegionKind::Polygon) {
      if (r.count == 2) {
        Head(kBand, rgb,
             {n_.X(r.corners[0].x), n_.Y(r.corners[0].y), n_.X(r.corners[1].x),
              n_.Y(r.corners[1].y)});
        return;
      }
      const size_t n = static_cast<size_t>(std::clamp(r.count, 0, 4));
      double area = 0;  // the corners counter-clockwise, so that fills of one colour unite
      for (size_t i = 0; i < n; ++i) {
        const Point& a = r.corners[i];
        const Point& b = r.corners[(i + 1) % n];
        area += a.x / 2 * (b.y / 2) - b.x / 2 * (a.y / 2);
      }
      Head(kPolygon, rgb, {static_cast<float>(n)});
      for (size_t k = 0; k < n; ++k) {
        const Point& c = r.corners[area < 0 ? n - 1 - k : k];
        out_.prims.push_back(n_.X(c.x));
        out_.prims.push_back(n_.Y(c.y));
      }
      return;
    }
    Head(kRound, rgb, {static_cast<float>(r.kind)});
    Arc(r.outer);
    Arc(r.inner);
  }

  const TJGdata& jg_;
  const Norm& n_;
  Drawn& out_;
  float entity_ = 0;
};

// Bytes packed for the page: deflated by zlib (raw, no header) and written as base64, so that
// the arrays and lines cost a fraction of their size; the page's script inflates them.
// Appends ["base64", size before packing].
class Packer {
 public:
  // zlib's fastest level: twice as fast as its default on a file of short lines, and the
  // page still below twice the host file's size (1.7 times against 1.55).
  Packer() {
    if (deflateInit2(&z_, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
  }
  Packer(const Packer&) = delete;
  Packer& operator=(const Packer&) = delete;
  ~Packer() { deflateEnd(&z_); }
  // Adds bytes. They go to zlib a mebibyte at a time, so that what is packed never has to be
  // held whole and zlib's own state stays the only buffer.
  void Add(std::string_view bytes) {
    size_ += bytes.size();
    for (; !bytes.empty(); bytes.remove_prefix(std::min(kPiece, bytes.size())))
      Deflate(bytes.substr(0, std::min(kPiece, bytes.size())), Z_NO_FLUSH);
  }
  // Appends ["base64", size before packing] of everything added.
  void Finish(std::string& out) {
    Deflate({}, Z_FINISH);
    out += "[\"";
    Base64(out, deflated_);
    std::string().swap(deflated_);
    out += "\",";
    out += std::to_string(size_);
    out += ']';
  }
  template <class T>
  static void Append(std::string& out, const std::vector<T>& v) {
    static_assert(std::endian::native == std::endian::little, "the page reads little-endian");
    Packer p;
    p.Add(std::string_view(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T)));
    p.Finish(out);
  }
  static void Append(std::string& out, std::string_view bytes) {
    Packer p;
    p.Add(bytes);
    p.Finish(out);
  }

 private:
  static constexpr size_t kPiece = 1 << 20;

  void Deflate(std::string_view in, int flush) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = static_cast<uInt>(in.size());
    unsigned char buf[1 << 16];
    int rc = Z_OK;
    do {
      z_.next_out = buf;
      z_.avail_out = sizeof buf;
      rc = deflate(&z_, flush);
      if (rc == Z_STREAM_ERROR) throw std::bad_alloc();
      deflated_.append(reinterpret_cast<const char*>(buf), sizeof buf - z_.avail_out);
    } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }

  z_stream z_{};
  std::string deflated_;
  size_t size_ = 0;

  static void Base64(std::string& out, std::string_view bytes) {
    static constexpr char kB64[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    out.reserve(out.size() + (n + 2) / 3 * 4 + 2);
    size_t i = 0;
    for (; i + 2 < n; i += 3) {
      const uint32_t w = uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8 | p[i + 2];
      out += kB64[w >> 18];
      out += kB64[(w >> 12) & 63];
      out += kB64[(w >> 6) & 63];
      out += kB64[w & 63];
    }
    if (i < n) {
      const uint32_t w = uint32_t{p[i]} << 16 | (i + 1 < n ? uint32_t{p[i + 1]} << 8 : 0);
      out += kB64[w >> 18];
      out += kB64[(w >> 12) & 63];
      out += i + 1 < n ? kB64[(w >> 6) & 63] : '=';
      out += '=';
    }
  }
};

}  // namespace

std::string Page(const Source& host, const Source& answer) {
  std::vector<const TJGdata*> jgs{host.jg};
  if (answer.jg != nullptr) jgs.push_back(answer.jg);
  const char* labels[] = {"host", "answer"};
  const std::u16string* names[] = {&host.name, &answer.name};
  std::optional<DrawingDiff> diff;
  if (answer.jg != nullptr) diff = CompareDrawings(*host.jg, *answer.jg);

  // One frame for both views: the union of what each can draw.
  kt53::Box all;
  for (const TJGdata* jg : jgs) all.Add(DrawnBounds(*jg));
  const Norm norm(all);
  std::vector<Drawn> drawn(jgs.size());
  for (size_t k = 0; k < jgs.size(); ++k) {
    const std::vector<Change>* marks = diff ? (k == 0 ? &diff->host : &diff->answer) : nullptr;
    Emitter e(*jgs[k], norm, drawn[k]);
    ForEachEntity(*jgs[k], [&](EntityRef ref, const auto& rec) {
      const size_t i = static_cast<size_t>(ref.index);
      e.Entity(ref, rec, marks != nullptr && i < marks->size() ? (*marks)[i] : Change::Unchanged);
    });
  }

  std::string out = kHead;
  Html(out, host.name);
  if (answer.jg != nullptr) {
    out += " / ";
    Html(out, answer.name);
  }
  out += kStyle;
  out += "</style></head>\n<body>\n<header><b>kt53-view</b> ";
  Html(out, host.name);
  if (answer.jg != nullptr) {
    out += " &middot; answer ";
    Html(out, answer.name);
    out +=
        " &middot; <label><input type=\"checkbox\" id=\"overlay\"> overlay</label> <label><input "
        "type=\"checkbox\" id=\"changes\"> changes</label>";
  }
  out +=
      " &middot; <label><input type=\"checkbox\" id=\"dark\"> dark</label> &middot; y up, lengths "
      "in the file's units, angles in degrees &middot; wheel: zoom, drag: pan</header>\n<aside>";
  if (diff) {
    out += "<div id=\"classes\">";
    static constexpr const char* kClass[] = {"unchanged", "added", "removed"};
    for (size_t c = 0; c < 3; ++c) {
      out += "<label class=\"c";
      out += std::to_string(c);
      out += "\"><input type=\"checkbox\" checked data-class=\"";
      out += std::to_string(c);
      out += "\"> ";
      out += kClass[c];
      out += " <b id=\"total-";
      out += kClass[c];
      out += "\">";
      out += std::to_string(diff->total[c]);
      out += "</b></label> ";
    }
    out += "</div>\n";
  }
  out += "<table id=\"layers\"><tr><th></th><th>layer</th><th>group / layer name</th>";
  for (size_t k = 0; k < jgs.size(); ++k) {
    out += "<th>";
    out += labels[k];
    out += "</th>";
  }
  if (diff) out += "<th class=\"c0\">=</th><th class=\"c1\">+</th><th class=\"c2\">&minus;</th>";
  out += "</tr>\n";
  for (size_t i = 0; i < 256; ++i) {
    bool used = false;
    for (const Drawn& d : drawn) used = used || d.counts[i] != 0;
    if (!used) continue;
    const std::string id = LayerId(i);
    out += "<tr><td><input type=\"checkbox\" checked data-ly=\"" + id + "\"></td><td>" + id +
           "</td><td>" + LayerLabel(jgs, i) + "</td>";
    for (const Drawn& d : drawn) out += "<td class=\"n\">" + std::to_string(d.counts[i]) + "</td>";
    if (diff) {
      for (size_t c = 0; c < 3; ++c) {
        out += "<td class=\"n c" + std::to_string(c) + "\" data-count=\"" + id + "-" +
               std::to_string(c) + "\">" + std::to_string(diff->layers[i][c]) + "</td>";
      }
    }
    out += "</tr>\n";
  }
  out += "</table>\n";
  if (answer.jg != nullptr) {
    // The tool's comment lines: its only words to the user.
    std::string rows;
    size_t n = 0;
    ForEachCommentLine(answer.name, [&](int64_t line, std::u16string_view text) {
      ++n;
      rows += "<tr><td class=\"n\">" + std::to_string(line) + "</td><td>";
      Html(rows, text);
      rows += "</td></tr>\n";
    });
    out += "<h4>answer's comments (" + std::to_string(n) + ")</h4><table id=\"comments\">" + rows +
           "</table>\n";
  }
  for (size_t k = 0; k < jgs.size(); ++k) {
    if (drawn[k].undrawn.empty()) continue;
    out += "<p class=\"undrawn\">";
    out += labels[k];
    out += ": " + std::to_string(drawn[k].undrawn.size()) +
           " entities cannot be drawn (values beyond what a browser draws), index";
    size_t shown = 0;
    for (const int32_t i : drawn[k].undrawn) {
      if (++shown > 100) {
        out += " &hellip;";
        break;
      }
      out += ' ' + std::to_string(i);
    }
    out += "</p>\n";
  }
  out += "<pre id=\"info\">Point at an entity.</pre></aside>\n<main id=\"views\">\n";
  for (size_t k = 0; k < jgs.size(); ++k) {
    out += "<div class=\"view\" id=\"v" + std::to_string(k) + "\"><div class=\"title\">";
    out += labels[k];
    out += ": ";
    Html(out, *names[k]);
    out +=
        "</div><canvas class=\"drawing\" data-view=\"" + std::to_string(k) + "\"></canvas></div>\n";
  }
  out += "</main>\n";
  // Each entity's line of the dump, one a line, unpacked and parsed only when pointed at.
  Lines lines;
  for (size_t k = 0; k < jgs.size(); ++k) {
    Packer packed;
    std::string text;
    for (const int32_t index : drawn[k].indices) {
      lines.Add(text, *jgs[k], index);
      text += '\n';
      if (text.size() >= 1 << 16) {
        packed.Add(text);
        text.clear();
      }
    }
    packed.Add(text);
    std::vector<int32_t>().swap(drawn[k].indices);
    out += "<script type=\"application/json\" id=\"info" + std::to_string(k) + "\">";
    packed.Finish(out);
    out += "</script>\n";
  }
  out += "<script type=\"application/json\" id=\"kt53-data\">{\"norm\":[";
  for (const double v : {norm.cx, norm.cy, norm.h}) {
    AppendNumber(out, v);
    out += ',';
  }
  out.back() = ']';
  out += ",\"views\":[";
  for (size_t k = 0; k < jgs.size(); ++k) {
    Drawn& d = drawn[k];
    if (k != 0) out += ',';
    out += "{\"label\":\"";
    out += labels[k];
    out += "\",\"prims\":";
    Packer::Append(out, d.prims);
    std::vector<float>().swap(d.prims);
    out += ",\"styles\":";
    Packer::Append(out, d.styles);
    std::string texts = "[";
    for (size_t i = 0; i < d.texts.size(); ++i) {
      if (i != 0) texts += ',';
      JsonString(texts, d.texts[i]);
    }
    texts += ']';
    out += ",\"texts\":";
    Packer::Append(out, texts);
    out += '}';
  }
  out += "],\"frames\":";
  lines.WriteFrames(out);
  out += "}</script>\n";
  out += kScript;
  return out;
}

}  // namespace kt53::view
