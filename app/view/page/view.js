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
  // Opening a large page: its data unpacked and modelled a few milliseconds at a time, the
  // frames between left to the browser.
  const OPEN_BUDGET = 30;
  let since = performance.now();
  function pause() {
    if (performance.now() - since < OPEN_BUDGET) return null;
    return new Promise(function (ok) { setTimeout(function () { since = performance.now(); ok(); }, 0); });
  }
  async function unpackViews() {
    const out = [];
    for (const v of data.views) {
      const p = await P.inflate(v.prims, pause), st = await P.inflate(v.styles, pause), texts = await P.inflate(v.texts, pause);
      since = performance.now();
      const steps = P.modelSteps(new Float32Array(P.aligned(p)), new Int32Array(P.aligned(st)), JSON.parse(utf8.decode(texts)), v.label, table);
      for (let r = steps.next(); ; r = steps.next()) {
        if (r.done) { out.push(r.value); break; }
        await pause();
      }
    }
    return out;
  }
  unpackViews().then(start).catch(fail);

  function start(models) {
    // The view: s pixels per normalised unit; (ox, oy) the normalised point at the panels' top
    // left corner (v up). Resizing keeps both, so the drawing does not jump.
    let s = 1, ox = 0, oy = 0;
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

    // Every canvas of the page is drawn by the processor (willReadFrequently): a canvas of many
    // thin paths rasters fastest there, a GPU canvas would raster it in another process long
    // after the frame, and the same view gives the same pixels on every machine.
    const CANVAS = {willReadFrequently: true};
    function canvasOf(w, h) {
      const c = document.createElement('canvas');
      c.width = w; c.height = h;
      return c;
    }
    function context(c) { return c.getContext('2d', CANVAS); }
    function ground(k, ctx) {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
      if (k === 0 || !views.classList.contains('overlay')) {
        ctx.fillStyle = dark ? '#000' : '#fff';
        ctx.fillRect(0, 0, ctx.canvas.width, ctx.canvas.height);
      }
    }

    // A drawing is made in a fixed order, whatever the time it takes: inks one after the other
    // (every fill under every line, then dimension ends, points, marks, block marks, the boxes
    // of small texts, entities smaller than a pixel, and last the texts and block names), each
    // ink over the entities in view in their file's order, a group of GROUP entities at a time
    // and within a group pen by pen. The frames it is spread over only decide how many groups
    // one frame paints, so that the same view always gives the same pixels.
    const GROUP = 1024, GLYPHS = 128, MAX_GLYPHS = 10000;
    const PASSES = [P.FILL, P.BANDINK, P.STROKE, ENDMARK, P.DOTINK, P.MARKINK, BLOCKINK, TEXTBOX, PIXEL];
    // A job: view k drawn at the view (s, ox, oy) of its start onto its own canvas.
    function newJob(k, view) {
      const m = models[k], w = view.W, h = view.H, c = canvasOf(w, h), ctx = context(c);
      ground(k, ctx);
      return {k: k, m: m, c: c, ctx: ctx, s: view.s, ox: view.ox, oy: view.oy, W: w, H: h, version: version, step: 0, j: 0, cost: 0, list: null, count: 0,
        classified: false, drawn: null, nd: 0, tiny: null, nt: 0, glyphs: [], occupied: new Uint8Array(w * h), done: false};
    }
    // The entities in view that the switches let through, in file order: those of a pixel or
    // more (drawn) and those smaller (tiny, one pixel each); CLASSIFY of them a step.
    const CLASSIFY = 65536;
    function classify(job) {
      const m = job.m, s = job.s;
      if (job.list === null) {
        const u0 = job.ox, v1 = job.oy, u1 = job.ox + job.W / s, v0 = job.oy - job.H / s;
        job.list = new Int32Array(m.n);
        job.count = P.query(m, u0, v0, u1, v1, job.list);
        job.drawn = new Int32Array(job.count); job.tiny = new Int32Array(job.count);
        return false;
      }
      const list = job.list, drawn = job.drawn, tiny = job.tiny, j1 = Math.min(job.count, job.j + CLASSIFY);
      let nd = job.nd, nt = job.nt;
      for (let j = job.j; j < j1; ++j) {
        const e = list[j], st = m.st[e];
        if (hidden.has(st & 255) || (changes && !shown[(st >> 16) & 3])) continue;
        const q0 = m.first[e];
        if (q0 === m.first[e + 1]) continue;
        const b = 4 * e, t0 = m.p[m.po[q0]];
        if ((m.box[b + 2] - m.box[b]) * s < 1 && (m.box[b + 3] - m.box[b + 1]) * s < 1 && t0 !== DOT && t0 !== MARK && t0 !== BLOCK) tiny[nt++] = e;
        else drawn[nd++] = e;
      }
      job.nd = nd; job.nt = nt; job.j = j1;
      if (j1 < job.count) return false;
      job.list = null; job.j = 0;
      return true;
    }
    // One group of the job's current step; true once the job is done.
    function advance(job) {
      if (!job.classified) { job.classified = classify(job); return false; }
      if (job.step < PASSES.length) {
        const ink = PASSES[job.step], list = ink === PIXEL ? job.tiny : job.drawn, n = ink === PIXEL ? job.nt : job.nd;
        const j1 = Math.min(n, job.j + GROUP);
        paintGroup(job, ink, list, job.j, j1);
        job.j = j1;
        if (j1 >= n) { job.step++; job.j = 0; }
        return false;
      }
      const j1 = Math.min(job.glyphs.length, job.j + 2 * GLYPHS);
      paintGlyphs(job, job.j, j1);
      job.j = j1;
      return (job.done = j1 >= job.glyphs.length);
    }
    // The primitives of one ink of the entities list[j0, j1).
    function paintGroup(job, ink, list, j0, j1) {
      const m = job.m, p = m.p, ctx = job.ctx, s = job.s, ox = job.ox, oy = job.oy, W = job.W, H = job.H;
      const X = function (u) { return (u - ox) * s; }, Y = function (v) { return (oy - v) * s; };
      const paths = [];
      const path = function (paint, dashed) {
        const i = 2 * paint + dashed;
        return paths[i] || (paths[i] = new Path2D());
      };
      if (ink === PIXEL) {
        // Smaller than a pixel: one pixel, the first entity there paints it.
        for (let j = j0; j < j1; ++j) {
          const e = list[j], b = 4 * e;
          const px = Math.floor(X(m.box[b])), py = Math.floor(Y(m.box[b + 3]));
          if (px < 0 || py < 0 || px >= W || py >= H || job.occupied[py * W + px]) continue;
          job.occupied[py * W + px] = 1;
          job.cost += 1;
          const pt = paints[m.pp[m.first[e]]];
          path(paintOf(PIXEL, pt.cls, 0, pt.rgb), 0).rect(px, py, 1, 1);
        }
        stroke(ctx, paths);
        return;
      }
      const bit = 1 << ink;
      for (let j = j0; j < j1; ++j) {
        const e = list[j];
        if (!(m.inks[e] & bit)) continue;
        const st = m.st[e], b = 4 * e, q1 = m.first[e + 1];
        const wpx = (m.box[b + 2] - m.box[b]) * s, hpx = (m.box[b + 3] - m.box[b + 1]) * s;
        const ltp = (st >> 8) & 255;
        // What the raster costs: about the pixels a fill covers, the length a line runs.
        job.cost += 4 + (ink === P.FILL ? Math.min(wpx * hpx, W * H) : Math.min(wpx + hpx, W + H));
        const dashed = DASH[ltp] && Math.max(wpx, hpx) >= 2 * PERIOD[ltp] ? 1 : 0;
        for (let q = m.first[e]; q < q1; ++q) {
          const i = m.po[q], t = p[i], a = i + 3;
          if (ink === ENDMARK) {
            if (t !== DIM) continue;
            const pt = paints[m.pp[q]], d = path(paintOf(ENDMARK, pt.cls, 0, pt.rgb), 0);
            for (const o of [a, a + 2]) { d.moveTo(X(p[o]) + 3, Y(p[o + 1])); d.arc(X(p[o]), Y(p[o + 1]), 3, 0, 2 * Math.PI); }
            continue;
          }
          if (paints[m.pp[q]].ink !== ink) continue;
          // Fills close their outlines themselves: closePath on a long Path2D costs time that
          // grows with the path.
          const g = path(m.pp[q], dashed);
          if (t === SEG || t === BAND || t === DIM) {
            g.moveTo(X(p[a]), Y(p[a + 1])); g.lineTo(X(p[a + 2]), Y(p[a + 3]));
          } else if (t === ARC) {
            arc(g, p, a, false, false);
          } else if (t === POLY) {
            const cnt = p[a];
            for (let r = 0; r < cnt; ++r) (r === 0 ? g.moveTo : g.lineTo).call(g, X(p[a + 1 + 2 * r]), Y(p[a + 2 + 2 * r]));
          } else if (t === ROUND) {
            const rk = p[a];
            if (rk === 2) { g.moveTo(X(p[a + 1]), Y(p[a + 2])); arc(g, p, a + 1, true, false); }
            else arc(g, p, a + 1, false, false);
            if (rk === 4) arc(g, p, a + 8, true, true);
          } else if (t === DOT || t === MARK || t === BLOCK) {
            const x = X(p[a]), y = Y(p[a + 1]);
            if (t === DOT) { g.moveTo(x + 2.5, y); g.arc(x, y, 2.5, 0, 2 * Math.PI); }
            else { const r = t === MARK ? 3.5 : 4.5; g.rect(x - r, y - r, 2 * r, 2 * r); }
            if (t === BLOCK) job.glyphs.push(e, q);
          } else if (t === TEXT) {
            if (p[a + 5] * s >= 4 && job.glyphs.length < 2 * MAX_GLYPHS) { job.glyphs.push(e, q); continue; }
            // Too small to read (or too many to write): its box, until zoomed.
            const ux = p[a + 2], uy = p[a + 3], l = p[a + 4], h = p[a + 5];
            g.moveTo(X(p[a]), Y(p[a + 1])); g.lineTo(X(p[a] + ux * l), Y(p[a + 1] + uy * l));
            g.lineTo(X(p[a] + ux * l - uy * h), Y(p[a + 1] + uy * l + ux * h)); g.lineTo(X(p[a] - uy * h), Y(p[a + 1] + ux * h));
          }
        }
      }
      stroke(ctx, paths);
      // Arc from its start counter-clockwise (y up) over its sweep; reversed for a ring's inside.
      function arc(g, p, o, joined, back) {
        const cx = X(p[o]), cy = Y(p[o + 1]), rx = p[o + 2] * s, ry = p[o + 3] * s, tl = p[o + 4];
        const a0 = p[o + 5], a1 = a0 + p[o + 6];
        const from = back ? a1 : a0;
        const sx = cx + rx * Math.cos(from) * Math.cos(tl) - ry * Math.sin(from) * Math.sin(tl);
        const sy = cy - (rx * Math.cos(from) * Math.sin(tl) + ry * Math.sin(from) * Math.cos(tl));
        if (!joined && !back) g.moveTo(sx, sy);
        if (back) g.lineTo(sx, sy);
        g.ellipse(cx, cy, rx, ry, -tl, back ? -a1 : -a0, back ? -a0 : -a1, !back);
      }
    }
    // Paints a group's paths pen by pen, in the order the pens first appeared.
    function stroke(ctx, paths) {
      for (let i = 0; i < paths.length; ++i) {
        const g = paths[i];
        if (!g) continue;
        const pt = paints[i >> 1];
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
      ctx.globalAlpha = 1;
    }
    // The texts and block names glyphs[j0, j1) (entity, primitive pairs), in the order met.
    function paintGlyphs(job, j0, j1) {
      const m = job.m, p = m.p, ctx = job.ctx, s = job.s, ox = job.ox, oy = job.oy;
      const X = function (u) { return (u - ox) * s; }, Y = function (v) { return (oy - v) * s; };
      ctx.textBaseline = 'alphabetic';
      for (let j = j0; j < j1; j += 2) {
        const q = job.glyphs[j + 1], i = m.po[q], a = i + 3, pt = paints[m.pp[q]];
        job.cost += 200;
        ctx.globalAlpha = P.classAlpha(pt.cls, changes);
        ctx.fillStyle = colour(pt.rgb, pt.cls);
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        if (p[i] === BLOCK) {
          ctx.font = NAME_FONT;
          const name = m.texts[p[a + 2]], xy = P.nameAt(X(p[a]), Y(p[a + 1]), ctx.measureText(name).width, NAME_SIZE, job.W, job.H);
          ctx.fillText(name, xy[0], xy[1]);
          continue;
        }
        const ti = p[a + 6], str = m.texts[ti];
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

    // Each view shows on its canvas the last whole drawing (rest) while the next is made; a
    // moving view shows it moved and scaled over the whole drawing at the opening's zoom
    // (overview), so that no part of the view is blank while it moves.
    const state = canvases.map(function (c) {
      return {front: context(c), rest: null, overview: null, job: null, overviewJob: null};
    });
    let version = 0;  // changes with every switch: drawings of an older one are out of date
    let fitView = null, firstShown = false, drawFrame = 0, settle = 0, moveFrame = 0, moved = false;
    let drawings = 0;  // whole drawings shown (data-drawn), for tests and benchmarks
    function sizeCanvases() {
      for (const c of canvases) {
        const [W, H] = size(c);
        if (c.width !== W || c.height !== H) { c.width = W; c.height = H; }
      }
    }
    function atFit() { return fitView && fitView.s === s && fitView.ox === ox && fitView.oy === oy; }
    // Shows image (a job's canvas with its view) on view k's canvas, moved and scaled to the
    // present view; true when it covers the canvas.
    function place(ctx, img) {
      const f = s / img.s;
      ctx.drawImage(img.c, (img.ox - ox) * s, (oy - img.oy) * s, img.c.width * f, img.c.height * f);
    }
    function covers(img, W, H) {
      const f = s / img.s, x = (img.ox - ox) * s, y = (oy - img.oy) * s;
      return x <= 0 && y <= 0 && x + img.c.width * f >= W && y + img.c.height * f >= H;
    }
    function sketch() {
      moveFrame = 0;
      clampView();
      for (let k = 0; k < models.length; ++k) {
        const v = state[k], ctx = v.front, W = ctx.canvas.width, H = ctx.canvas.height;
        ground(k, ctx);
        if (v.rest && v.rest.s === s && v.rest.ox === ox && v.rest.oy === oy && v.rest.W === W && v.rest.H === H) {
          ctx.drawImage(v.rest.c, 0, 0);
          continue;
        }
        if (v.overview && !(v.rest && covers(v.rest, W, H))) {
          // The coarse drawing only where the last whole one does not reach.
          ctx.save();
          if (v.rest) {
            const f = s / v.rest.s, x = (v.rest.ox - ox) * s, y = (oy - v.rest.oy) * s;
            const clip = new Path2D();
            clip.rect(0, 0, W, H);
            clip.rect(x, y, v.rest.c.width * f, v.rest.c.height * f);
            ctx.clip(clip, 'evenodd');
          }
          ctx.imageSmoothingEnabled = true;
          place(ctx, v.overview);
          ctx.restore();
        }
        if (v.rest) place(ctx, v.rest);
      }
    }
    // Starts making the present view again in every view, after what is being made.
    function restart() {
      if (!fitView) return;  // the switches of the address, before the first drawing
      moved = false;
      clampView();
      sizeCanvases();
      for (let k = 0; k < models.length; ++k) {
        const c = canvases[k], v = state[k], r = v.rest;
        const here = {s: s, ox: ox, oy: oy, W: c.width, H: c.height};
        const current = r && r.version === version && r.s === s && r.ox === ox && r.oy === oy && r.W === here.W && r.H === here.H;
        v.job = current ? null : newJob(k, here);
        if (current) sketch();
        const overviewCurrent = v.overview && v.overview.version === version && !v.overview.standIn;
        if (overviewCurrent || atFit()) v.overviewJob = null;
        else if (!v.overviewJob || v.overviewJob.version !== version) v.overviewJob = newJob(k, fitView);
      }
      // A small drawing is made at once; a large one a few groups a frame.
      if (small) run(Infinity);
      else if (!drawFrame) drawFrame = requestAnimationFrame(work);
    }
    // Up to budget ms of groups, the present view's before the overview's; a whole drawing is
    // shown at once.
    const scratch = context(canvasOf(1, 1)), RASTER = 10;
    let rasterRate = 0.002;  // ms of raster per unit of cost, learnt from each flush
    function run(budget) {
      const t0 = performance.now();
      if (moved) return false;
      for (;;) {
        let busy = false;
        for (let k = 0; k < models.length; ++k) {
          const v = state[k], job = v.job || v.overviewJob;
          if (!job) continue;
          busy = true;
          const done = advance(job);
          // A canvas rasters what it was given when it is next read: a one-pixel copy asks for
          // it whenever the raster would take about RASTER ms (judged by the pixels the paths
          // cover and by how long the last raster took for its cover), so that a frame's time
          // includes it.
          if (done || job.cost * rasterRate >= RASTER) {
            const f = performance.now();
            scratch.drawImage(job.c, 0, 0, 1, 1, 0, 0, 1, 1);
            const took = performance.now() - f;
            if (job.cost > 1000 && took > 0.5) rasterRate = Math.min(1, Math.max(1e-6, 0.5 * rasterRate + 0.5 * took / job.cost));
            job.cost = 0;
          }
          if (!done) continue;
          job.occupied = job.drawn = job.tiny = job.glyphs = null;
          if (job === v.job) {
            v.job = null;
            body.dataset.drawn = String(++drawings);
            v.rest = job;
            ground(k, v.front);
            v.front.drawImage(job.c, 0, 0);
            // At the opening's fit it is the overview; else it stands in for one until the
            // overview of the fit is made.
            if (atFit()) { v.overview = job; v.overviewJob = null; } else if (!v.overview) { v.overview = job; job.standIn = true; }
          } else {
            v.overview = job;
            v.overviewJob = null;
          }
        }
        if (!busy) { delete body.dataset.busy; return false; }
        body.dataset.busy = '1';
        if (performance.now() - t0 >= budget) return true;
      }
    }
    function work() {
      drawFrame = 0;
      if (run(firstShown ? FRAME_BUDGET : FIRST_BUDGET)) drawFrame = requestAnimationFrame(work);
      shown1();
    }
    // The first whole drawing of every view: the page is ready.
    function shown1() {
      if (firstShown || !state.every(function (v) { return v.rest; })) return;
      firstShown = true;
      body.dataset.drawnAt = String(performance.now());
      ready();
    }
    // A frame's drawing: 25 ms; until the first drawing is shown, when nothing else moves, 50.
    const FRAME_BUDGET = 25, FIRST_BUDGET = 50;
    const small = models.reduce(function (a, m) { return a + m.n; }, 0) <= 20000;
    // A switch: the drawing made again, the old one shown meanwhile.
    function redraw() {
      ++version;
      clearTimeout(settle);
      restart();
    }
    // The view moves: each frame shows what is drawn moved and scaled; once it rests for
    // 150 ms its drawing is made again.
    function moving() {
      moved = true;
      for (const v of state) v.job = null;
      if (!moveFrame) moveFrame = requestAnimationFrame(sketch);
      clearTimeout(settle);
      settle = setTimeout(restart, 150);
    }
    // A resize shows at once what is drawn on the resized canvases, then draws them again.
    window.addEventListener('resize', function () {
      sizeCanvases();
      sketch();
      clearTimeout(settle);
      settle = setTimeout(restart, 150);
    });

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
    const probed = address.probe ? probe(nx(address.probe[0]), ny(address.probe[1]), models.map(function (_, k) { return k; })) : null;
    // Each view's transform from the drawing's (x, -y) to the window, for tests and tools.
    body.dataset.ctm = JSON.stringify(canvases.map(function (c) {
      const r = c.getBoundingClientRect(), a = s / 2 / NH;
      return [a, 0, 0, a, r.left - s * (NCX / 2 / NH + ox), r.top + s * (oy + NCY / 2 / NH)];
    }));
    // Ready once every view is drawn whole and the address's probe has its answer.
    function ready() {
      Promise.resolve(probed).then(function () {
        body.dataset.readyAt = String(performance.now());
        body.dataset.ready = '1';
      });
    }
    sizeCanvases();
    fitView = {s: s, ox: ox, oy: oy, W: canvases[0].width, H: canvases[0].height};
    restart();
    shown1();
  }
})();
