// The page's drawing and its controls: each view's canvas, zoom, pan, switches and pointing,
// on the data model.js unpacks and models. Inlined after model.js into the page.
(function () {
  'use strict';
  const P = kt53page;
  const body = document.body;
  window.addEventListener('error', function (e) {
    body.dataset.errors = (body.dataset.errors || '') + String(e.message) + '\n';
  });
  const data = JSON.parse(document.getElementById('kt53-data').textContent);
  const canvases = Array.from(document.querySelectorAll('canvas.drawing'));
  const info = document.getElementById('info');
  const views = document.getElementById('views');
  const SEG = P.SEG, ARC = P.ARC, POLY = P.POLY, BAND = P.BAND, ROUND = P.ROUND, DOT = P.DOT, MARK = P.MARK,
    TEXT = P.TEXT, BLOCK = P.BLOCK, DIM = P.DIM;
  const STROKE = P.STROKE, BANDINK = P.BANDINK, ENDMARK = P.ENDMARK, BLOCKINK = P.BLOCKINK, TEXTBOX = P.TEXTBOX,
    PIXEL = P.PIXEL, DASH = P.DASH, PERIOD = P.PERIOD;
  // Drawing points map into [-0.5, 0.5] about the extent's centre (halves first: no overflow).
  const NCX = data.norm[0], NCY = data.norm[1], NH = data.norm[2];
  const nx = function (x) { return (x / 2 - NCX / 2) / NH; };
  const ny = function (y) { return (y / 2 - NCY / 2) / NH; };
  const utf8 = new TextDecoder();
  const table = P.paintTable(), paints = table.list, paintOf = table.of;
  const NAME_SIZE = 11, NAME_FONT = NAME_SIZE + 'px IPAGothic,"Noto Sans CJK JP",sans-serif';

  // The page without DecompressionStream, or with data it cannot read, says so in words.
  function fail(e) {
    const words = e instanceof P.Unsupported
      ? 'This browser cannot show the drawing: it lacks DecompressionStream, which the page needs to unpack its data. Open the page in a current browser.'
      : 'The drawing could not be shown: ' + String(e && e.message || e);
    for (const c of canvases) {
      const note = document.createElement('p');
      note.className = 'failure';
      note.textContent = words;
      c.replaceWith(note);
    }
    info.textContent = words;
    if (!(e instanceof P.Unsupported)) body.dataset.errors = (body.dataset.errors || '') + String(e && e.stack || e) + '\n';
    body.dataset.failed = e instanceof P.Unsupported ? 'unsupported' : 'data';
    body.dataset.ready = '1';
  }
  async function unpackViews() {
    const out = [];
    for (const v of data.views) {
      const [p, st, texts] = await Promise.all([P.inflate(v.prims), P.inflate(v.styles), P.inflate(v.texts)]);
      out.push(P.model(new Float32Array(P.aligned(p)), new Int32Array(P.aligned(st)), JSON.parse(utf8.decode(texts)), v.label, table));
    }
    return out;
  }
  unpackViews().then(start).catch(fail);

  function start(models) {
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
      const key = (rgb * 4 + (changes ? cls : 0)) * 2 + (dark ? 1 : 0);
      let c = css.get(key);
      if (c === undefined) css.set(key, c = P.paintColour(rgb, cls, changes, dark));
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
      return P.query(m, ox, oy - H / s, ox + W / s, oy, buffer);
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
        ctx.globalAlpha = P.classAlpha(pt.cls, changes);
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
        ctx.globalAlpha = P.classAlpha(pt.cls, changes);
        ctx.fillStyle = colour(pt.rgb, pt.cls);
        if (p[i] === BLOCK) {
          ctx.setTransform(1, 0, 0, 1, 0, 0);
          ctx.font = NAME_FONT;
          const name = m.texts[p[a + 2]], xy = P.nameAt(X(p[a]), Y(p[a + 1]), ctx.measureText(name).width, NAME_SIZE, W, H);
          ctx.fillText(name, xy[0], xy[1]);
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
      const n = P.layerNumber(id);
      if (on) hidden.delete(n); else hidden.add(n);
      const box = document.querySelector('input[data-ly="' + id + '"]');
      if (box) box.checked = on;
      body.dataset.hidden = Array.from(hidden).sort(function (a, b) { return a - b; })
        .map(P.layerId).join(',');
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
    // An entity's line of kt53-dump: its frame's pieces with its values between them.
    async function line(m, k, e) {
      if (!m.lines) {
        const text = utf8.decode(await P.inflate(JSON.parse(document.getElementById('info' + k).textContent)));
        m.lines = {text: text, starts: P.lineStarts(text)};
      }
      return P.dumpLine(data.frames, JSON.parse(m.lines.text.slice(m.lines.starts[e], m.lines.starts[e + 1] - 1)));
    }
    const near = new Int32Array(4096);
    function visible(st) { return !hidden.has(P.layerOf(st)) && (!changes || shown[P.classOf(st)]); }
    function nearest(k, x, y, tol) {
      const m = models[k];
      const found = near.length >= m.n ? near : (m.near || (m.near = new Int32Array(m.n)));
      return P.nearest(m, x, y, tol, visible, found);
    }
    // The pointer's text, once every view's line is unpacked; a later probe overtakes it.
    let probes = 0;
    async function probe(x, y, which) {
      const mine = ++probes, found = [];
      for (const k of which) {
        const e = nearest(k, x, y, 5 / s);
        if (e >= 0) found.push(models[k].label + ': ' + await line(models[k], k, e));
      }
      if (mine === probes) info.textContent = found.length ? found.join('\n') : 'Point at an entity.';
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

    // The address may carry a view (model.js reads it). The change view and its classes apply
    // only where there is an answer to compare with.
    const address = P.parseAddress(location.hash);
    fit();
    if (address.overlay) toggle('overlay', true, setOverlay);
    if (address.changes && document.getElementById('changes')) toggle('changes', true, setChanges);
    if (address.dark) toggle('dark', true, setDark);
    for (const id of address.hide) setLayer(id, false);
    if (address.classes && classes) for (let c = 0; c < 3; ++c) setClass(c, address.classes[c]);
    if (frame) { cancelAnimationFrame(frame); frame = 0; }
    drawAll();
    const probed = address.probe ? probe(nx(address.probe[0]), ny(address.probe[1]), models.map(function (_, k) { return k; })) : null;
    // Each view's transform from the drawing's (x, -y) to the window, for tests and tools.
    body.dataset.ctm = JSON.stringify(canvases.map(function (c) {
      const r = c.getBoundingClientRect(), a = s / 2 / NH;
      return [a, 0, 0, a, r.left - s * (NCX / 2 / NH + ox), r.top + s * (oy + NCY / 2 / NH)];
    }));
    Promise.resolve(probed).then(function () {
      body.dataset.readyAt = String(performance.now());
      body.dataset.ready = '1';
    });
  }
})();
