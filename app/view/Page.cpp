#include "app/view/Page.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/svg/Svg.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"

namespace kt53::view {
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
svg.drawing{position:absolute;left:0;top:0;width:100%;height:100%;cursor:grab;touch-action:none}
svg text{font-family:IPAGothic,'Noto Sans CJK JP',sans-serif;white-space:pre}
#views.overlay .view{position:absolute;left:0;top:0;right:0;bottom:0;border:0}
#views.overlay #v1{background:transparent;pointer-events:none}
#views.overlay #v1 .title{top:18px}
table{border-collapse:collapse}td,th{padding:0 4px;text-align:left}td.n{text-align:right}
pre#info{white-space:pre-wrap;word-break:break-all;font-size:11px}
)";

constexpr const char* kScript = R"(<script>
(function () {
  'use strict';
  const body = document.body;
  window.addEventListener('error', function (e) {
    body.dataset.errors = (body.dataset.errors || '') + String(e.message) + '\n';
  });
  const data = JSON.parse(document.getElementById('kt53-data').textContent);
  const svgs = Array.from(document.querySelectorAll('svg.drawing'));
  const info = document.getElementById('info');
  const views = document.getElementById('views');
  const HEX = '0123456789ABCDEF';
  // The view: s pixels per unit, (ox, oy) the user point at the panels' top left corner.
  // Resizing the window keeps both, so the drawing does not jump.
  let s = 1, ox = 0, oy = 0, frame = 0;
  function size() {
    const r = svgs[0].getBoundingClientRect();
    return [Math.max(r.width, 1), Math.max(r.height, 1)];
  }
  function apply() {
    frame = 0;
    const [w, h] = size();
    const v = ox + ' ' + oy + ' ' + w / s + ' ' + h / s;
    for (const e of svgs) e.setAttribute('viewBox', v);
  }
  function later() { if (!frame) frame = requestAnimationFrame(apply); }
  function fit() {
    const [w, h] = size(), b = data.box;
    s = Math.min(w / b[2], h / b[3]);
    ox = b[0] - (w / s - b[2]) / 2;
    oy = b[1] - (h / s - b[3]) / 2;
    apply();
  }
  fit();
  window.addEventListener('resize', later);

  // Layers: one switch each, for the same layer in every view.
  const hidden = new Set();
  function setLayer(id, on) {
    const n = HEX.indexOf(id[0]) * 16 + HEX.indexOf(id[2]);
    if (on) hidden.delete(n); else hidden.add(n);
    for (const g of document.querySelectorAll('g[data-ly="' + id + '"]')) g.style.display = on ? '' : 'none';
    const box = document.querySelector('input[data-ly="' + id + '"]');
    if (box) box.checked = on;
  }
  document.getElementById('layers').addEventListener('change', function (e) {
    if (e.target.dataset.ly) setLayer(e.target.dataset.ly, e.target.checked);
  });
  const overlay = document.getElementById('overlay');
  function setOverlay(on) { views.classList.toggle('overlay', on); if (overlay) overlay.checked = on; }
  if (overlay) overlay.addEventListener('change', function () { setOverlay(overlay.checked); });

  // Pointing: the entity nearest the pointer within a few pixels, from the compact arrays.
  function dist(h, i, x, y) {
    const s = h[i + 1], a = h[i + 2], b = h[i + 3], c = h[i + 4], d = h[i + 5];
    if (s === 0) return Math.hypot(Math.max(a - x, 0, x - c), Math.max(b - y, 0, y - d));
    if (s === 1) {
      const vx = c - a, vy = d - b, l2 = vx * vx + vy * vy;
      const t = l2 > 0 ? Math.max(0, Math.min(1, ((x - a) * vx + (y - b) * vy) / l2)) : 0;
      return Math.hypot(x - a - t * vx, y - b - t * vy);
    }
    if (s === 2) return Math.abs(Math.hypot(x - a, y - b) - c);
    return Infinity;
  }
  // An entity's line of kt53-dump: its frame's pieces with its values between them.
  function line(r) {
    const f = data.frames[r[0]];
    let t = f[0];
    for (let i = 1; i < f.length; ++i) t += r[i] + f[i];
    return t;
  }
  function probe(x, y, tol, which) {
    let best = null, bd = Infinity;
    for (const k of which) {
      const h = data.views[k].hits;
      for (let i = 0, n = 0; i < h.length; i += 6, ++n) {
        if (hidden.has(h[i])) continue;
        const d = dist(h, i, x, y);
        if (d < bd) { bd = d; best = [k, n]; }
      }
    }
    if (best && bd <= tol) {
      const v = data.views[best[0]];
      info.textContent = v.label + ': ' + line(v.info[best[1]]);
    } else {
      info.textContent = 'Point at an entity.';
    }
  }
  function toUser(svg, cx, cy) {
    const m = svg.getScreenCTM().inverse();
    return {x: m.a * cx + m.c * cy + m.e, y: m.b * cx + m.d * cy + m.f};
  }
  function viewsAt(svg) {
    return views.classList.contains('overlay') ? data.views.map((_, k) => k) : [Number(svg.dataset.view)];
  }

  let drag = null, pending = null, hoverFrame = 0;
  for (const svg of svgs) {
    svg.addEventListener('wheel', function (e) {
      e.preventDefault();
      const p = toUser(svg, e.clientX, e.clientY);
      const k = e.deltaY > 0 ? 1.25 : 0.8;
      ox = p.x - (p.x - ox) * k; oy = p.y - (p.y - oy) * k; s /= k;
      later();
    }, {passive: false});
    svg.addEventListener('pointerdown', function (e) {
      drag = {x: e.clientX, y: e.clientY, ox: ox, oy: oy};
      svg.setPointerCapture(e.pointerId);
    });
    svg.addEventListener('pointermove', function (e) {
      if (drag) {
        ox = drag.ox - (e.clientX - drag.x) / s;
        oy = drag.oy - (e.clientY - drag.y) / s;
        later();
        return;
      }
      pending = [svg, e.clientX, e.clientY];
      if (!hoverFrame) hoverFrame = requestAnimationFrame(function () {
        hoverFrame = 0;
        const s = pending[0], p = toUser(s, pending[1], pending[2]);
        probe(p.x, p.y, 5 / s.getScreenCTM().a, viewsAt(s));
      });
    });
    svg.addEventListener('pointerup', function () { drag = null; });
  }

  // The address may carry a view: #overlay&hide=0-1,1-2&probe=x,y (a point of the drawing).
  // Each name and each value is decoded alone, so that a malformed escape costs itself only.
  function decoded(t) { try { return decodeURIComponent(t); } catch (e) { return null; } }
  for (const raw of location.hash.slice(1).split('&')) {
    const eq = raw.indexOf('=');
    const key = decoded(eq < 0 ? raw : raw.slice(0, eq));
    const items = eq < 0 ? [] : raw.slice(eq + 1).split(',').map(decoded);
    if (key === 'overlay') setOverlay(true);
    if (key === 'hide') for (const id of items) if (id !== null && /^[0-9A-F]-[0-9A-F]$/.test(id)) setLayer(id, false);
    if (key === 'probe' && items.length === 2 && items.every(function (v) { return v !== null; })) {
      const [x, y] = items.map(Number);
      probe(x, -y, 5 / svgs[0].getScreenCTM().a, viewsAt(svgs[0]));
    }
  }
  body.dataset.ctm = JSON.stringify(svgs.map(function (s) {
    const m = s.getScreenCTM();
    return [m.a, m.b, m.c, m.d, m.e, m.f];
  }));
  body.dataset.ready = '1';
})();
</script>
</body></html>
)";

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

struct View {
  const Source* src;
  std::string svg;
  std::vector<Hit> hits;
  LayerCounts counts{};
  Box extent;
};

std::string LayerId(size_t i) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[i / 16], '-', kHex[i % 16]};
}

template <typename T>
const T* Slot(const std::vector<T>& v, size_t i) {
  return i < v.size() ? &v[i] : nullptr;
}

// "group name / layer name" from the first view that names either.
std::string LayerLabel(const std::vector<View>& views, size_t i) {
  for (const View& v : views) {
    const std::u16string* g = Slot(v.src->jg->LGrpName, i / 16);
    const std::u16string* l = Slot(v.src->jg->LayName, i);
    if ((g == nullptr || g->empty()) && (l == nullptr || l->empty())) continue;
    std::string out;
    if (g != nullptr) Html(out, *g);
    out += " / ";
    if (l != nullptr) Html(out, *l);
    return out;
  }
  return {};
}

}  // namespace

std::string Page(const Source& host, const Source& answer) {
  std::vector<View> views;
  views.push_back(View{&host, {}, {}, {}, {}});
  if (answer.jg != nullptr) views.push_back(View{&answer, {}, {}, {}, {}});
  Box all;
  for (View& v : views) {
    v.extent = WriteLayers(*v.src->jg, v.svg, &v.hits, v.counts);
    all.Add(v.extent);
  }
  const Frame f = FrameOf(all);
  const char* labels[] = {"host", "answer"};

  std::string out = kHead;
  Html(out, host.name);
  if (answer.jg != nullptr) {
    out += " / ";
    Html(out, answer.name);
  }
  out += kStyle;
  out += ".blk{font-size:";
  AppendNumber(out, f.label);
  out += "px}\n</style></head>\n<body>\n<header><b>kt53-view</b> ";
  Html(out, host.name);
  if (answer.jg != nullptr) {
    out += " &middot; answer ";
    Html(out, answer.name);
    out += " &middot; <label><input type=\"checkbox\" id=\"overlay\"> overlay</label>";
  }
  out +=
      " &middot; y up, lengths in the file's units, angles in degrees &middot; wheel: zoom, "
      "drag: pan</header>\n<aside><table id=\"layers\"><tr><th></th><th>layer</th><th>group / "
      "layer name</th>";
  for (size_t k = 0; k < views.size(); ++k) {
    out += "<th>";
    out += labels[k];
    out += "</th>";
  }
  out += "</tr>\n";
  for (size_t i = 0; i < 256; ++i) {
    bool used = false;
    for (const View& v : views) used = used || v.counts[i] != 0;
    if (!used) continue;
    const std::string id = LayerId(i);
    out += "<tr><td><input type=\"checkbox\" checked data-ly=\"" + id + "\"></td><td>" + id +
           "</td><td>" + LayerLabel(views, i) + "</td>";
    for (const View& v : views) out += "<td class=\"n\">" + std::to_string(v.counts[i]) + "</td>";
    out += "</tr>\n";
  }
  out += "</table>\n<pre id=\"info\">Point at an entity.</pre></aside>\n<main id=\"views\">\n";
  for (size_t k = 0; k < views.size(); ++k) {
    out += "<div class=\"view\" id=\"v" + std::to_string(k) + "\"><div class=\"title\">";
    out += labels[k];
    out += ": ";
    Html(out, views[k].src->name);
    out +=
        "</div><svg class=\"drawing\" data-view=\"" + std::to_string(k) +
        "\" xmlns=\"http://www.w3.org/2000/svg\" preserveAspectRatio=\"xMinYMin meet\" viewBox=\"";
    for (const double v : {f.x, f.y, f.w, f.h}) {
      AppendNumber(out, v);
      out += ' ';
    }
    out.back() = '"';
    out += ">\n";
    out += views[k].svg;
    out += "</svg></div>\n";
    std::string().swap(views[k].svg);
  }
  out += "</main>\n<script type=\"application/json\" id=\"kt53-data\">{\"box\":[";
  for (const double v : {f.x, f.y, f.w, f.h}) {
    AppendNumber(out, v);
    out += ',';
  }
  out.back() = ']';
  out += ",\"views\":[";
  Lines lines;
  for (size_t k = 0; k < views.size(); ++k) {
    const View& v = views[k];
    if (k != 0) out += ',';
    out += "{\"label\":\"";
    out += labels[k];
    out += "\",\"hits\":[";
    for (size_t i = 0; i < v.hits.size(); ++i) {
      const Hit& h = v.hits[i];
      if (i != 0) out += ',';
      out += std::to_string(h.layer);
      out += ',';
      out += std::to_string(h.shape);
      for (const double n : {h.a, h.b, h.c, h.d}) {
        out += ',';
        AppendNumber(out, n);
      }
    }
    out += "],\"info\":[";
    for (size_t i = 0; i < v.hits.size(); ++i) {
      if (i != 0) out += ',';
      lines.Add(out, *v.src->jg, v.hits[i].index);
    }
    out += "]}";
  }
  out += "],\"frames\":";
  lines.WriteFrames(out);
  out += "}</script>\n";
  out += kScript;
  return out;
}

}  // namespace kt53::view
