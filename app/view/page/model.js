// The page's logic that is not drawing: its data unpacked, the entities' model with the grid
// that finds what is in view and under the pointer, pointing distances, pen colours, the
// address and the change classes. Plain functions, so that node loads and tests them; the page
// inlines this file before its drawing script.
const kt53page = (function () {
  'use strict';
  // Values after the three of each primitive's head (type, entity, colour), by type.
  const SIZE = [4, 7, -1, 4, 15, 2, 2, 8, 3, 4];
  const SEG = 0, ARC = 1, POLY = 2, BAND = 3, ROUND = 4, DOT = 5, MARK = 6, TEXT = 7, BLOCK = 8, DIM = 9;
  // Inks in the order they are painted: every fill under every line, marks and texts on top.
  const FILL = 0, BANDINK = 1, STROKE = 2, ENDMARK = 3, DOTINK = 4, MARKINK = 5, BLOCKINK = 6, TEXTBOX = 7, PIXEL = 8;
  const INK_OF = [STROKE, STROKE, FILL, BANDINK, FILL, DOTINK, MARKINK, TEXTBOX, BLOCKINK, STROKE];
  // Dash patterns in screen pixels for the host's line types 2 to 9; others draw solid.
  const DASH = {2: [6, 3], 3: [2, 3], 4: [1, 5], 5: [12, 3, 2, 3], 6: [18, 4, 3, 4], 7: [12, 3, 2, 3, 2, 3], 8: [18, 4, 3, 4, 3, 4], 9: [3, 6]};
  const PERIOD = {};
  for (const k in DASH) PERIOD[k] = DASH[k].reduce(function (a, b) { return a + b; }, 0);
  const HEX = '0123456789ABCDEF';

  // The change classes: 0 unchanged, 1 added, 2 removed; each entity's style word holds its
  // layer (bits 0-7), line type (8-15) and class (16-17).
  const UNCHANGED = 0, ADDED = 1, REMOVED = 2;
  const CLASS_COLOUR = [null, '#00a000', '#e00020'];
  const layerOf = function (st) { return st & 255; };
  const lineTypeOf = function (st) { return (st >> 8) & 255; };
  const classOf = function (st) { return (st >> 16) & 3; };
  // How strongly a class is drawn: in the change view the unchanged ones are dimmed.
  function classAlpha(cls, changes) { return changes && cls === UNCHANGED ? 0.25 : 1; }
  function layerId(n) { return HEX[n >> 4] + '-' + HEX[n & 15]; }
  function layerNumber(id) { return /^[0-9A-F]-[0-9A-F]$/.test(id) ? HEX.indexOf(id[0]) * 16 + HEX.indexOf(id[2]) : -1; }

  // The page's arrays and lines come deflated with zlib's header: [base64, size]. A browser
  // without DecompressionStream cannot show the page; the caller says so.
  class Unsupported extends Error {}
  function base64Bytes(text) {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    const s = atob(text), out = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) out[i] = s.charCodeAt(i);
    return out;
  }
  // pause(): a promise that lets the page draw a frame (none by default, as in node's tests).
  // The data goes through the decompressor a piece at a time and comes out into one buffer,
  // so that no step of a large page holds a frame up.
  async function inflate(packed, pause) {
    if (typeof DecompressionStream !== 'function') throw new Unsupported('DecompressionStream');
    const PIECE = 1 << 18, size = packed[1];
    const ds = new DecompressionStream('deflate'), writer = ds.writable.getWriter(), reader = ds.readable.getReader();
    const written = (async function () {
      for (let i = 0; i < packed[0].length; i += PIECE) {
        await writer.write(base64Bytes(packed[0].slice(i, i + PIECE)));
        if (pause) await pause();
      }
      await writer.close();
    })();
    written.catch(function () {});  // told by the reader
    const out = new Uint8Array(new ArrayBuffer(size + 3 & ~3), 0, size);
    let o = 0;
    for (;;) {
      const r = await reader.read();
      if (r.done) break;
      if (o + r.value.length > size) { reader.cancel().catch(function () {}); o += r.value.length; break; }
      out.set(r.value, o);
      o += r.value.length;
      if (pause) await pause();
    }
    await written.catch(function (e) { throw new Error('the page\'s data is damaged: ' + e.message); });
    if (o !== size) throw new Error('the page\'s data is damaged: ' + o + ' bytes of ' + size);
    return out;
  }
  // The bytes as an array of 4-byte values (an own copy, aligned).
  function aligned(u) {
    if (u.byteOffset === 0 && u.length % 4 === 0 && u.buffer.byteLength === u.length) return u.buffer;
    return u.slice().buffer;
  }

  // Paints: one for each ink, class, line type and colour, numbered as they first appear.
  function paintTable() {
    const keys = new Map(), list = [];
    return {list: list, of: function (ink, cls, ltp, rgb) {
      const key = ((ink * 4 + cls) * 256 + ltp) * 16777216 + rgb;
      let id = keys.get(key);
      if (id === undefined) {
        id = list.length;
        keys.set(key, id);
        list.push({ink: ink, cls: cls, ltp: ltp, rgb: rgb});
      }
      return id;
    }};
  }

  // The number of values a primitive at i takes, head included.
  function primLength(p, i) { return 3 + (p[i] === POLY ? 1 + 2 * p[i + 3] : SIZE[p[i]]); }

  // A view's model: its primitives p (Float32Array), each entity's style word st (Int32Array),
  // each entity's primitives [first[e], first[e + 1]) (po: where each starts, pp: its paint),
  // the inks they use (inks, a bit each),
  // its box (normalised units) and a grid of G x G cells over [-0.5, 0.5] listing the entities
  // each cell meets; entities that span more than 16 cells are kept apart (big).
  // modelSteps yields now and then, so that a page can build a large model between frames;
  // model builds it at once.
  function model(p, st, texts, label, paints) {
    const steps = modelSteps(p, st, texts, label, paints);
    for (;;) {
      const r = steps.next();
      if (r.done) return r.value;
    }
  }
  function* modelSteps(p, st, texts, label, paints) {
    const n = st.length, STEP = 65536;
    let count = 0;
    for (let i = 0; i < p.length; i += primLength(p, i)) if (++count % STEP === 0) yield;
    const po = new Int32Array(count), pp = new Int32Array(count);
    const first = new Int32Array(n + 1).fill(-1);
    const inks = new Uint16Array(n);  // per entity, a bit for each ink its primitives use
    const box = new Float32Array(4 * n);
    for (let e = 0; e < n; ++e) { box[4 * e] = box[4 * e + 1] = Infinity; box[4 * e + 2] = box[4 * e + 3] = -Infinity; }
    yield;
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
      pp[q] = paints.of(INK_OF[t], classOf(s), lineTypeOf(s), p[i + 2]);
      if (first[e] < 0) first[e] = q;
      inks[e] |= 1 << INK_OF[t] | (t === DIM ? 1 << ENDMARK : 0);
      if (t === SEG || t === BAND || t === DIM) { add(e, p[a], p[a + 1], 0); add(e, p[a + 2], p[a + 3], 0); }
      else if (t === ARC || t === ROUND) { const o = t === ROUND ? a + 1 : a; add(e, p[o], p[o + 1], Math.max(p[o + 2], p[o + 3])); }
      else if (t === POLY) { for (let k = 0; k < p[a]; ++k) add(e, p[a + 1 + 2 * k], p[a + 2 + 2 * k], 0); }
      else if (t === TEXT) {
        const ux = p[a + 2], uy = p[a + 3], l = p[a + 4], h = p[a + 5];
        add(e, p[a], p[a + 1], 0); add(e, p[a] + ux * l, p[a + 1] + uy * l, 0);
        add(e, p[a] - uy * h, p[a + 1] + ux * h, 0); add(e, p[a] + ux * l - uy * h, p[a + 1] + uy * l + ux * h, 0);
      } else add(e, p[a], p[a + 1], 0);
      i += primLength(p, i);
      if (q % STEP === STEP - 1) yield;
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
      if (e % STEP === STEP - 1) yield;
    }
    for (let c = 0; c < G * G; ++c) cnt[c + 1] += cnt[c];
    const ids = new Int32Array(cnt[G * G]), fill = cnt.slice(0, G * G);
    for (let e = 0; e < n; ++e) {
      const b = 4 * e;
      if (span[b] < 0) continue;
      for (let y = span[b + 1]; y <= span[b + 3]; ++y) for (let x = span[b]; x <= span[b + 2]; ++x) ids[fill[y * G + x]++] = e;
      if (e % STEP === STEP - 1) yield;
    }
    return {p: p, st: st, n: n, po: po, pp: pp, first: first, inks: inks, box: box, G: G, cell: cell, cnt: cnt, ids: ids,
      big: Int32Array.from(big), seen: new Uint32Array(n), stamp: 0, texts: texts, label: label,
      widths: new Float32Array(texts.length).fill(-1), lines: null};
  }

  // The entities whose box meets the rectangle (normalised units), each once, in order, into
  // out; their number. Each entity met is stamped (twice the query's number, plus one when its
  // box meets the rectangle); many found are gathered in order by one walk over the stamps,
  // few are sorted.
  function query(m, u0, v0, u1, v1, out) {
    let n = 0;
    if (u0 <= -0.5 && v0 <= -0.5 && u1 >= 0.5 && v1 >= 0.5) {
      for (let e = 0; e < m.n; ++e) out[n++] = e;
      return n;
    }
    if (m.stamp >= 0x7ffffffe) { m.seen.fill(0); m.stamp = 0; }
    const stamp = (m.stamp += 2), seen = m.seen, box = m.box;
    const take = function (e) {
      if ((seen[e] | 1) === stamp + 1) return;
      const b = 4 * e;
      const meets = !(box[b] > u1 || box[b + 2] < u0 || box[b + 1] > v1 || box[b + 3] < v0);
      seen[e] = stamp + (meets ? 1 : 0);
      if (meets) out[n++] = e;
    };
    for (let i = 0; i < m.big.length; ++i) take(m.big[i]);
    const x0 = m.cell(u0), x1 = m.cell(u1), y0 = m.cell(v0), y1 = m.cell(v1);
    for (let y = y0; y <= y1; ++y) for (let x = x0; x <= x1; ++x) {
      const c = y * m.G + x;
      for (let i = m.cnt[c]; i < m.cnt[c + 1]; ++i) take(m.ids[i]);
    }
    if (n > m.n / 16) {
      n = 0;
      for (let e = 0; e < m.n; ++e) if (seen[e] === stamp + 1) out[n++] = e;
    } else if (n > 1) out.subarray(0, n).sort();
    return n;
  }

  // Pointing: distances in normalised units from (x, y) to a primitive's outline (0 inside a
  // fill).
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
  // The entity of m nearest (x, y) within tol that visible(style word) lets through, or -1.
  function nearest(m, x, y, tol, visible, found) {
    let best = -1, bd = Infinity;
    const n = query(m, x - tol, y - tol, x + tol, y + tol, found);
    for (let j = 0; j < n; ++j) {
      const e = found[j];
      if (!visible(m.st[e])) continue;
      for (let q = m.first[e]; q < m.first[e + 1]; ++q) {
        const d = primDist(m.p, m.po[q], x, y);
        if (d < bd) { bd = d; best = e; }
      }
    }
    return bd <= tol ? best : -1;
  }

  // Pen colours as the ground needs them, as CSS. On black, dark pens are lifted toward white
  // as far as they are dark; on white, light pens are darkened, hue kept, until they stand out
  // from the ground at least 3 to 1 (relative luminance at most 0.3).
  function linear(v) { v /= 255; return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); }
  function luminance(r, g, b) { return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b); }
  // The contrast ratio of two colours [r, g, b] (1 to 21).
  function contrast(x, y) {
    const a = luminance(x[0], x[1], x[2]), b = luminance(y[0], y[1], y[2]);
    return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  }
  function penRgb(rgb, dark) {
    let r = rgb & 255, g = (rgb >> 8) & 255, b = (rgb >> 16) & 255;
    if (dark) {
      const l = (0.299 * r + 0.587 * g + 0.114 * b) / 255;
      if (l < 0.45) {
        const t = (0.45 - l) / 0.45 * 0.8;
        r += (255 - r) * t; g += (255 - g) * t; b += (255 - b) * t;
      }
    } else if (luminance(r, g, b) > 0.3) {
      let lo = 0, hi = 1;
      for (let i = 0; i < 20; ++i) { const m = (lo + hi) / 2; if (luminance(r * m, g * m, b * m) > 0.3) hi = m; else lo = m; }
      r *= lo; g *= lo; b *= lo;
    }
    return [Math.round(r), Math.round(g), Math.round(b)];
  }
  function css(c) { return 'rgb(' + c[0] + ',' + c[1] + ',' + c[2] + ')'; }
  // A paint's colour: the class's own in the change view for added and removed, else the pen's.
  function paintColour(rgb, cls, changes, dark) {
    if (changes && CLASS_COLOUR[cls]) return CLASS_COLOUR[cls];
    return css(penRgb(rgb, dark));
  }

  // The address: #overlay&changes&dark&hide=0-1,1-2&classes=1,2&probe=x,y. Each name and each
  // value is decoded alone, so that a malformed escape costs itself only; the last of a name
  // counts.
  function decoded(t) { try { return decodeURIComponent(t); } catch (e) { return null; } }
  function parseAddress(hash) {
    const view = {overlay: false, changes: false, dark: false, hide: [], classes: null, probe: null};
    for (const raw of hash.replace(/^#/, '').split('&')) {
      const eq = raw.indexOf('=');
      const key = decoded(eq < 0 ? raw : raw.slice(0, eq));
      const items = eq < 0 ? [] : raw.slice(eq + 1).split(',').map(decoded);
      if (key === 'overlay' || key === 'changes' || key === 'dark') view[key] = true;
      if (key === 'hide') for (const id of items) if (id !== null && layerNumber(id) >= 0) view.hide.push(id);
      if (key === 'classes') view.classes = [0, 1, 2].map(function (c) { return items.indexOf(String(c)) >= 0; });
      if (key === 'probe' && items.length === 2 && items.every(function (v) { return v !== null && v !== ''; })) {
        const xy = items.map(Number);
        if (xy.every(isFinite)) view.probe = xy;
      }
    }
    return view;
  }

  // Where a block's name of width w and height h goes beside its mark at (x, y) on a canvas of
  // W x H pixels: above and right of it, or left or below where the canvas would cut it off,
  // so that a mark near a view's edge keeps its whole name in view. The name's baseline start.
  function nameAt(x, y, w, h, W, H) {
    const gap = 6;
    const lx = x + gap + w <= W || x - gap - w < 0 ? x + gap : x - gap - w;
    const ly = y - gap - h >= 0 || y + gap + h > H ? y - gap : y + gap + h;
    return [lx, ly];
  }

  // An entity's line of kt53-dump from its record [frame, values...]: the frame's pieces with
  // the values between them.
  function dumpLine(frames, record) {
    const f = frames[record[0]];
    let t = f[0];
    for (let i = 1; i < f.length; ++i) t += record[i] + f[i];
    return t;
  }
  // Where each line of text starts.
  function lineStarts(text) {
    const starts = [0];
    for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) starts.push(i + 1);
    return starts;
  }

  return {SIZE: SIZE, SEG: SEG, ARC: ARC, POLY: POLY, BAND: BAND, ROUND: ROUND, DOT: DOT, MARK: MARK, TEXT: TEXT,
    BLOCK: BLOCK, DIM: DIM, FILL: FILL, BANDINK: BANDINK, STROKE: STROKE, ENDMARK: ENDMARK, DOTINK: DOTINK,
    MARKINK: MARKINK, BLOCKINK: BLOCKINK, TEXTBOX: TEXTBOX, PIXEL: PIXEL, INK_OF: INK_OF, DASH: DASH, PERIOD: PERIOD,
    UNCHANGED: UNCHANGED, ADDED: ADDED, REMOVED: REMOVED, layerOf: layerOf, lineTypeOf: lineTypeOf, classOf: classOf,
    classAlpha: classAlpha, layerId: layerId, layerNumber: layerNumber, Unsupported: Unsupported,
    base64Bytes: base64Bytes, inflate: inflate, aligned: aligned, paintTable: paintTable, primLength: primLength,
    model: model, modelSteps: modelSteps, query: query, segDist: segDist, outline: outline, primDist: primDist, nearest: nearest,
    luminance: luminance, contrast: contrast, penRgb: penRgb, paintColour: paintColour, parseAddress: parseAddress, nameAt: nameAt,
    dumpLine: dumpLine, lineStarts: lineStarts};
})();
if (typeof module === 'object' && module.exports) module.exports = kt53page;
