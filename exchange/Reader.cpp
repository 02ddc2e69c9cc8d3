// The line reader: one line of the host's exchange file into drawing state, pen state and
// entity lists. Every value comes straight from a view of its field; nothing a file holds
// can index outside an array.
#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "exchange/EntityKinds.h"
#include "exchange/Fields.h"
#include "exchange/Grammar.h"
#include "exchange/JwwGaibu.h"
#include "exchange/PenRules.h"
#include "exchange/ReadAhead.h"
#include "exchange/RecordFields.h"
#include "exchange/TextFile.h"
#include "util/MyFunc.h"

namespace {

using View = std::u16string_view;
using kt53::EntityKind;

constexpr double kSameCorner = 1e-12;  // corners this close in x and y are one point

// s from position i on; empty when i lies at or beyond the end.
View From(View s, size_t i) { return i < s.size() ? s.substr(i) : View(); }

// At most len code units of s from position i.
View Mid(View s, size_t i, size_t len) { return i < s.size() ? s.substr(i, len) : View(); }

// The hexadecimal digit at position i of s; 0 when there is none.
int32_t HexDigitAt(View s, size_t i) {
  if (i >= s.size()) return 0;
  const char16_t c = s[i];
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return 0;
}

bool IsGroupOrLayer(int32_t v) { return v >= 0 && v <= 15; }

// Text kind 0..9 of a text keyword; -1 for any other field.
int32_t TextKind(View f0) {
  for (size_t k = 0; k < std::size(kt53_detail::kTextKeywords); ++k) {
    if (f0 == kt53_detail::kTextKeywords[k]) return static_cast<int32_t>(k);
  }
  return -1;
}

struct Point {
  double x, y;
};

bool Same(Point a, Point b) {
  return std::fabs(a.x - b.x) <= kSameCorner && std::fabs(a.y - b.y) <= kSameCorner;
}

// Adds 1 unless that would overflow; counters a caller may have set to anything.
void Increment(int32_t& v) {
  if (v < std::numeric_limits<int32_t>::max()) ++v;
}

// True for the first line of its kind, whose value also becomes the drawing's current one.
bool First(bool& flag) { return std::exchange(flag, false); }

// Assigns every field that R's line holds (exchange/RecordFields.h) from src, which gives
// each field of the line by position: Real, Int or Text.
template <class R, class Src>
void ReadValues(R& r, const Src& src) {
  kt53::ForEachFieldDesc<R>([&](const auto& desc) {
    using D = std::decay_t<decltype(desc)>;
    if constexpr (D::role == kt53::FieldRole::Value) {
      auto& v = r.*D::member;
      if constexpr (std::is_same_v<typename D::Type, double>) {
        v = src.Real(D::pos);
      } else if constexpr (std::is_same_v<typename D::Type, int32_t>) {
        v = src.Int(D::pos);
      } else {
        v.assign(src.Text(D::pos));
      }
    }
  });
}

// The corners of a solid as the values of its line (x1 at 1, y1 at 2, ...), once coinciding
// corners have been left out.
template <size_t N>
struct Corners {
  std::array<Point, N> p;
  double Real(int32_t k) const {
    const Point& c = p[static_cast<size_t>(k - 1) / 2];
    return k % 2 == 1 ? c.x : c.y;
  }
};

}  // namespace

// The first fields of a line are converted to numbers ahead of the interpretation, on the
// second thread; later fields (group scales, style tables) are converted when used.
constexpr int32_t kAheadReals = 9;

struct TJGdata::LineReader {
  TJGdata& d;
  const fields::LineFields& f;
  const int32_t n;  // N, the number of fields
  const View f0;
  const double* ahead = nullptr;  // TextToReal of fields 0..kAheadReals-1, when converted

  double Real(int32_t k) const {
    return (ahead != nullptr && k >= 0 && k < kAheadReals) ? ahead[k] : TextToReal(f[k]);
  }
  int32_t Int(int32_t k) const { return TextToInt(f[k]); }
  View Text(int32_t k) const { return f[k]; }
  Point Pt(int32_t k) const { return {Real(k), Real(k + 1)}; }

  // Adds a record of kind K. A count that cannot take one more entry (a caller's stray value,
  // or the 32-bit limit) adds nothing and reading goes on; a record that memory could not
  // hold makes the line a lost one.
  template <EntityKind K>
  kt53::Record<K>* Add() const {
    kt53::Record<K>* r = kt53::AddRecord<K>(d);
    // A failed addition changes no count, so whether there was room can be asked afterwards.
    if (r == nullptr && kt53::detail::NextSlot(kt53::Count<K>(d), kt53::List<K>(d).size()) != 0 &&
        kt53::detail::NextSlot(d.EntN, d.EntNo.size()) != 0) {
      d.r_LineLost = true;
    }
    return r;
  }

  void Read();
  void Apply(const kt53_detail::Effect& e);

  // One handler per rule of the grammar (exchange/Grammar.h).
  void FileNameLine();
  void AxisAngleLine();
  void GroupScalesLine();
  void SheetSizeLine();
  void StyleWidthsLine();
  void StyleHeightsLine();
  void StyleSpacingsLine();
  void StyleColoursLine();
  void ScaleMarkLine();
  void AreaLine();
  void ColourValuesLine();
  void GroupNameLine() { NameLine(false); }
  void LayerNameLine() { NameLine(true); }
  void GroupLine();
  void LayerLine();
  void ColourLine();
  void LineTypeLine();
  void WidthLine();
  void FontLine();
  void StyleLine();
  void TextValueLine();
  void AttrBitLine();
  void PointColourLine();
  void ModeLine() {}
  void PointLine();
  void NextIPNoLine();
  void CircleLine();
  void ArcLine();
  void TextLine();
  void PntLine();
  void MarkLine();
  void BlockLine();
  void Solid2Line();
  void Solid3Line();
  void Solid4Line();
  template <EntityKind K>
  void RoundSolidLine();
  void FourFieldLine();

  void NameLine(bool layer);
  TJwwEntText ReadText(int32_t kind) const;
  void AddText(int32_t kind);
  void AddDimension();
  template <EntityKind K, class... Corner>
  void AddSolid(Corner... corners);
};

void TJGdata::ReadTempLine(std::u16string_view line) {
  // One scratch per thread: the field views are reused from line to line.
  thread_local fields::LineFields f;
  try {
    f.Split(line);
    if (f.Blank()) return;
    LineReader{*this, f, f.Count(), f[0]}.Read();
  } catch (const std::exception&) {
    // Memory ran out: the line is lost, and OpenTempFile reads no further.
    r_LineLost = true;
  }
}

namespace {

// One batch of lines the second thread hands over: their fields as ranges of one text, and
// the first fields' numbers.
struct FieldRange {
  size_t offset, length;
};
// A field's place is as wide as the text's size: however long its lines, a batch cannot wrap.
static_assert(std::numeric_limits<size_t>::max() >= std::u16string().max_size());
struct Batch {
  std::u16string text;             // the lines, and any field joined around a quote
  std::vector<FieldRange> fields;  // every line's fields, line after line
  std::vector<int32_t> counts;     // fields per line
  std::vector<double> reals;       // kAheadReals per line
  // Empties the batch for reuse. Storage that one very long line made large goes too, so
  // that it is not kept for the rest of the file: a batch needs about keep_units.
  void Clear(size_t keep_units) noexcept {
    text.clear();
    fields.clear();
    counts.clear();
    reals.clear();
    if (text.capacity() > 2 * keep_units) std::u16string().swap(text);
    if (fields.capacity() > 2 * keep_units) std::vector<FieldRange>().swap(fields);
  }
};

// The bounded hand-over between the two threads: a fixed number of batches circulate, so the
// second thread runs at most that far ahead and memory stays bounded.
class BatchPipe {
 public:
  static constexpr size_t kBatches = 4;

  explicit BatchPipe(size_t batch_units) : batch_units_(batch_units) { empty_.reserve(kBatches); }

  // A batch to fill (recycled, or new while fewer than kBatches exist); nullptr once the
  // reader has stopped.
  std::unique_ptr<Batch> TakeEmpty() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || !empty_.empty() || made_ < kBatches; });
    if (stopped_) return nullptr;
    if (!empty_.empty()) {
      std::unique_ptr<Batch> b = std::move(empty_.back());
      empty_.pop_back();
      return b;
    }
    ++made_;
    lock.unlock();
    return std::make_unique<Batch>();
  }

  void Push(std::unique_ptr<Batch> b) {
    const std::lock_guard<std::mutex> lock(mutex_);
    full_.push_back(std::move(b));
    changed_.notify_all();
  }

  // The second thread is done; error holds what ended it early, if anything.
  void Close(std::exception_ptr error) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    error_ = std::move(error);
    changed_.notify_all();
  }

  // The next full batch; nullptr once the second thread is done and every batch is taken.
  std::unique_ptr<Batch> Pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || !full_.empty(); });
    if (full_.empty()) return nullptr;
    std::unique_ptr<Batch> b = std::move(full_.front());
    full_.pop_front();
    changed_.notify_all();
    return b;
  }

  void Recycle(std::unique_ptr<Batch> b) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    b->Clear(batch_units_);
    empty_.push_back(std::move(b));  // reserved for every batch there can be
    changed_.notify_all();
  }

  // The interpretation ends: the second thread converts nothing more.
  void Stop() noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  bool Stopped() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
  }

  std::exception_ptr Error() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }

 private:
  const size_t batch_units_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Batch>> full_;
  std::vector<std::unique_ptr<Batch>> empty_;
  size_t made_ = 0;
  bool closed_ = false;
  bool stopped_ = false;
  std::exception_ptr error_;
};

// Splits a line and adds it, with its first numbers, to a batch; blank lines are left out.
void AddToBatch(Batch& b, fields::LineFields& split, View line) {
  split.Split(line);
  if (split.Blank()) return;
  const size_t base = b.text.size();
  b.text.append(line);
  const int32_t n = split.Count();
  for (int32_t k = 0; k < n; ++k) {
    const View v = split[k];
    size_t offset = base;
    if (!v.empty()) {
      if (v.data() >= line.data() && v.data() + v.size() <= line.data() + line.size()) {
        offset = base + static_cast<size_t>(v.data() - line.data());
      } else {
        offset = b.text.size();  // joined around a quote: not a run of the line
        b.text.append(v);
      }
    }
    b.fields.push_back({offset, v.size()});
  }
  for (int32_t k = 0; k < kAheadReals; ++k) b.reals.push_back(k < n ? TextToReal(split[k]) : 0.0);
  b.counts.push_back(n);
}

// The marks of the first pass: bit k for a line that may add an entity of kind code k (1 to
// 15), bit 0 for a line that may open a dimension sequence.
constexpr size_t kDimensionStartMark = 0;
static_assert(kt53::kEntityKindCount < 16, "every kind needs a mark of its own");

constexpr uint16_t MarkOf(EntityKind k) { return static_cast<uint16_t>(1u << kt53::Code(k)); }

// The kinds a rule's line may add: coinciding corners reduce a solid, and a "cs" line inside
// a dimension sequence is the dimension's text.
constexpr uint16_t KindsOf(const kt53_detail::GrammarRow& r) {
  using kt53_detail::LineRule;
  switch (r.rule) {
    case LineRule::kCircle:
      return MarkOf(EntityKind::Circle);
    case LineRule::kArc:
      return MarkOf(EntityKind::Arc);
    case LineRule::kText:
      return MarkOf(EntityKind::Text) | (r.keyword == u"cs" ? MarkOf(EntityKind::Dim) : 0);
    case LineRule::kPoint:
      return MarkOf(EntityKind::Point);
    case LineRule::kMark:
      return MarkOf(EntityKind::Mark);
    case LineRule::kBlock:
      return MarkOf(EntityKind::Block);
    case LineRule::kSolid2:
      return MarkOf(EntityKind::Solid2);
    case LineRule::kSolid3:
      return MarkOf(EntityKind::Solid2) | MarkOf(EntityKind::Solid3);
    case LineRule::kSolid4:
      return MarkOf(EntityKind::Solid2) | MarkOf(EntityKind::Solid3) | MarkOf(EntityKind::Solid4);
    case LineRule::kSolidC:
      return MarkOf(EntityKind::SolidC);
    case LineRule::kSolidE:
      return MarkOf(EntityKind::SolidE);
    case LineRule::kSolidO:
      return MarkOf(EntityKind::SolidO);
    case LineRule::kSolidG:
      return MarkOf(EntityKind::SolidG);
    case LineRule::kLine:
      return MarkOf(EntityKind::Line);
    default:
      return 0;
  }
}

// The fewest bytes a line of a row can have: field 0 (its keyword, at least one byte), then a
// separator and a byte for every further field but the last, which a separator alone makes.
constexpr uint64_t MinBytes(const kt53_detail::GrammarRow& r) {
  const uint64_t first = r.keyword.empty() ? 1 : r.keyword.size();
  return r.minFields <= 1 ? first : first + 2 * static_cast<uint64_t>(r.minFields - 1) - 1;
}

bool IsSeparatorByte(char c) { return c == ' ' || c == '\t'; }

// Only lines that start like a number are counted as lines of four numbers: any line of four
// fields is one, but counting them all would reserve for every four-word line.
bool StartsLikeNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

// The fewest bytes of a line of four fields, by the grammar's row for them.
constexpr uint64_t kLineMinBytes = [] {
  for (const kt53_detail::GrammarRow& r : kt53_detail::kGrammar) {
    if (r.rule == kt53_detail::LineRule::kLine) return MinBytes(r);
  }
  return uint64_t{0};
}();
static_assert(kLineMinBytes == 6, "four fields: a byte, a blank, a byte, a blank, a byte, a blank");

// The marks of a line as the first pass sees it: the kinds its keyword and length allow.
uint16_t LineMarks(std::string_view head, uint64_t length) {
  using kt53_detail::kGrammar;
  using kt53_detail::Match;
  if (head.empty()) return 0;
  uint16_t marks = 0;
  if (StartsLikeNumber(head[0]) && length >= kLineMinBytes) {
    marks |= MarkOf(EntityKind::Line);
  }
  const auto c0 = static_cast<unsigned char>(head[0]);
  if (c0 >= 128) return marks;
  const kt53_detail::GrammarSlice& slice = kt53_detail::kGrammarSlices[c0];
  for (uint8_t k = 0; k < slice.size; ++k) {
    const kt53_detail::GrammarRow& r = kGrammar[slice.rows[k]];
    const bool opens = r.effect.dimension == kt53_detail::Mode::kStart;
    const uint16_t kinds = KindsOf(r);
    if (r.match != Match::kExact || (kinds == 0 && !opens) || length < MinBytes(r)) continue;
    // Field 0 is the keyword itself: the byte after it (when the head holds it) separates.
    const View key = r.keyword;
    const size_t seen = std::min(key.size(), head.size());
    bool same = true;
    for (size_t i = 0; i < seen && same; ++i) same = key[i] == static_cast<unsigned char>(head[i]);
    if (!same || (key.size() < head.size() && !IsSeparatorByte(head[key.size()]))) continue;
    marks |= kinds;
    if (opens) marks |= 1u << kDimensionStartMark;
  }
  return marks;
}

// Reservations never pass this many times the file's size, whatever its lines.
constexpr uint64_t kReserveFactor = 16;

// Every list's capacity made ready for the records the first pass found room for, so that
// the lists are not copied as they grow. A line is counted only for the kinds its keyword and
// length allow, yet it may still be none of them, or one of several (a long "ci" line is a
// circle or an arc): the whole is held to kReserveFactor times the file's size, so that lines
// that only look like entities cannot make the reader ask for more memory than that.
void ReserveFor(TJGdata& d, const textfile::LineStarts& s, uint64_t file_bytes) {
  std::array<uint64_t, 16> want = s.marked;
  // Each dimension needs a "msg" line of its own, and its "cs" line is then no text.
  const size_t dim = static_cast<size_t>(kt53::Code(EntityKind::Dim));
  const size_t text = static_cast<size_t>(kt53::Code(EntityKind::Text));
  want[dim] = std::min(want[dim], s.marked[kDimensionStartMark]);
  want[text] -= std::min(want[text], want[dim]);
  uint64_t entities = 0;
  double bytes = 0;
  kt53::ForEachKind([&](auto k) {
    const uint64_t n = want[static_cast<size_t>(kt53::Code(k.value))];
    entities += n;
    bytes += static_cast<double>(n) * sizeof(kt53::Record<k.value>);
  });
  entities = std::min(entities, s.lines);
  bytes += static_cast<double>(entities) * sizeof(TJwwEntNo);
  const double limit = static_cast<double>(kReserveFactor) * static_cast<double>(file_bytes);
  const double keep = bytes > limit ? limit / bytes : 1.0;
  const auto reserve = [keep](auto& list, uint64_t more) {
    more = static_cast<uint64_t>(static_cast<double>(more) * keep);
    if (more == 0) return;
    const uint64_t wanted = kt53::detail::RoundToBlock(list.size() + more);
    if (wanted <= list.capacity() || wanted > list.max_size()) return;
    list.reserve(static_cast<size_t>(wanted));
  };
  kt53::ForEachKind([&](auto k) {
    reserve(kt53::List<k.value>(d), want[static_cast<size_t>(kt53::Code(k.value))]);
  });
  reserve(d.EntNo, entities);
}

}  // namespace

kt53_detail::ReadAheadSettings& kt53_detail::ReadAhead() noexcept {
  static ReadAheadSettings settings;
  return settings;
}

bool TJGdata::ReadTempFile(platform::InputFile& file, textfile::FileLines& info) {
  textfile::FileScan scan;
  if (!textfile::ScanFile(file, scan, true, LineMarks)) return false;
  info = scan.info;
  if (!scan.info.valid) return true;  // invalid UTF-8: no line counts
  ReserveFor(*this, scan.starts, scan.bytes);
  r_LineLost = false;
  const kt53_detail::ReadAheadSettings settings = kt53_detail::ReadAhead();
  const bool utf16 = scan.info.encoding == textfile::Encoding::kUtf16LE ||
                     scan.info.encoding == textfile::Encoding::kUtf16BE;
  const auto alone = [&] {
    const auto line = [this](View text) {
      if (!r_LineLost) ReadTempLine(text);
    };
    return textfile::ForEachLineOfScannedFile(
        file, scan, [](void* c, View text) { (*static_cast<decltype(line)*>(c))(text); },
        const_cast<void*>(static_cast<const void*>(&line)));
  };
  if (utf16 || scan.bytes < settings.min_bytes) return alone();

  // The second thread decodes, splits and converts; this one interprets, in file order.
  const size_t batch_lines = std::max<size_t>(settings.batch_lines, 1);
  const size_t batch_units = std::max<size_t>(settings.batch_units, 1);
  BatchPipe pipe(batch_units);
  bool read = false;
  std::fenv_t env;  // the conversions must round as they do on this thread
  std::fegetenv(&env);
  const auto produce = [&]() noexcept {
    std::fesetenv(&env);
    std::exception_ptr error;
    try {
      fields::LineFields split;
      std::unique_ptr<Batch> batch;
      bool stopped = false;
      const auto line = [&](View text) {
        if (stopped) return;  // the interpretation ended: the rest is passed over
        if (batch == nullptr) {
          batch = pipe.TakeEmpty();
          stopped = batch == nullptr;
          if (stopped) return;
        }
        AddToBatch(*batch, split, text);
        if (batch->counts.size() >= batch_lines || batch->text.size() >= batch_units) {
          pipe.Push(std::move(batch));
        }
      };
      read = textfile::ForEachLineOfScannedFile(
          file, scan, [](void* c, View text) { (*static_cast<decltype(line)*>(c))(text); },
          const_cast<void*>(static_cast<const void*>(&line)));
      if (batch != nullptr && !batch->counts.empty()) pipe.Push(std::move(batch));
    } catch (...) {
      error = std::current_exception();
    }
    pipe.Close(std::move(error));
  };
  std::thread worker;
  try {
    worker = std::thread(produce);
  } catch (const std::system_error&) {
    return alone();  // no second thread to be had
  }
  // Whatever ends the interpretation, the second thread is stopped and joined.
  struct Joiner {
    BatchPipe& pipe;
    std::thread& worker;
    ~Joiner() {
      pipe.Stop();
      if (worker.joinable()) worker.join();
    }
  } joiner{pipe, worker};

  thread_local fields::LineFields f;
  thread_local std::array<View, fields::kMaxFields> views;
  while (std::unique_ptr<Batch> b = pipe.Pop()) {
    size_t field = 0;
    for (size_t i = 0; i < b->counts.size() && !r_LineLost; ++i) {
      const int32_t n = b->counts[i];
      for (int32_t k = 0; k < n; ++k, ++field) {
        const FieldRange r = b->fields[field];
        views[static_cast<size_t>(k)] = View(b->text.data() + r.offset, r.length);
      }
      f.Assign(views.data(), n);
      try {
        LineReader{*this, f, n, f[0], b->reals.data() + i * kAheadReals}.Read();
      } catch (const std::exception&) {
        r_LineLost = true;  // memory ran out: reading stops here
      }
    }
    pipe.Recycle(std::move(b));
    if (r_LineLost) break;
  }
  pipe.Stop();
  if (worker.joinable()) worker.join();
  if (const std::exception_ptr error = pipe.Error()) std::rethrow_exception(error);
  return read;
}

void TJGdata::LineReader::Read() {
  using kt53_detail::LineRule;
  const kt53_detail::GrammarRow* row = kt53_detail::FindRule(f0, n);
  if (row == nullptr) return;  // a line that no rule takes has no effect
  // Each rule's handler; a rule without one fails the build (-Wswitch).
  switch (row->rule) {
    case LineRule::kComment:
      break;  // its effect is none: nothing drawn, nothing ended
    case LineRule::kFileName:
      FileNameLine();
      break;
    case LineRule::kAxisAngle:
      AxisAngleLine();
      break;
    case LineRule::kGroupScales:
      GroupScalesLine();
      break;
    case LineRule::kSheetSize:
      SheetSizeLine();
      break;
    case LineRule::kStyleWidths:
      StyleWidthsLine();
      break;
    case LineRule::kStyleHeights:
      StyleHeightsLine();
      break;
    case LineRule::kStyleSpacings:
      StyleSpacingsLine();
      break;
    case LineRule::kStyleColours:
      StyleColoursLine();
      break;
    case LineRule::kScaleMark:
      ScaleMarkLine();
      break;
    case LineRule::kArea:
      AreaLine();
      break;
    case LineRule::kColourValues:
      ColourValuesLine();
      break;
    case LineRule::kGroupName:
      GroupNameLine();
      break;
    case LineRule::kLayerName:
      LayerNameLine();
      break;
    case LineRule::kGroup:
      GroupLine();
      break;
    case LineRule::kLayer:
      LayerLine();
      break;
    case LineRule::kColour:
      ColourLine();
      break;
    case LineRule::kLineType:
      LineTypeLine();
      break;
    case LineRule::kWidth:
      WidthLine();
      break;
    case LineRule::kFont:
      FontLine();
      break;
    case LineRule::kStyle:
      StyleLine();
      break;
    case LineRule::kTextValue:
      TextValueLine();
      break;
    case LineRule::kAttrBit:
      AttrBitLine();
      break;
    case LineRule::kPointColour:
      PointColourLine();
      break;
    case LineRule::kModeOnly:
      ModeLine();
      break;
    case LineRule::kNumberedPoint:
      PointLine();
      break;
    case LineRule::kNextPointNumber:
      NextIPNoLine();
      break;
    case LineRule::kCircle:
      CircleLine();
      break;
    case LineRule::kArc:
      ArcLine();
      break;
    case LineRule::kText:
      TextLine();
      break;
    case LineRule::kPoint:
      PntLine();
      break;
    case LineRule::kMark:
      MarkLine();
      break;
    case LineRule::kBlock:
      BlockLine();
      break;
    case LineRule::kSolid2:
      Solid2Line();
      break;
    case LineRule::kSolid3:
      Solid3Line();
      break;
    case LineRule::kSolid4:
      Solid4Line();
      break;
    case LineRule::kSolidC:
      RoundSolidLine<EntityKind::SolidC>();
      break;
    case LineRule::kSolidE:
      RoundSolidLine<EntityKind::SolidE>();
      break;
    case LineRule::kSolidO:
      RoundSolidLine<EntityKind::SolidO>();
      break;
    case LineRule::kSolidG:
      RoundSolidLine<EntityKind::SolidG>();
      break;
    case LineRule::kLine:
      FourFieldLine();
      break;
    case LineRule::kCount:
      return;
  }
  Apply(row->effect);
}

// The one place where a line ends or starts the open polyline and the dimension sequence,
// and uses up what "z" and "hhp" lines prepared for the next entity.
void TJGdata::LineReader::Apply(const kt53_detail::Effect& e) {
  using kt53_detail::Mode;
  if (e.takesNext) {
    d.w_Attr = 0;
    d.w_IPNo = 0;
  }
  if (e.polyline == Mode::kStart) {
    Increment(d.w_CrvNo);
    d.w_CrvFl = true;
  } else if (e.polyline == Mode::kEnd) {
    d.w_CrvFl = false;
  }
  if (e.dimension != Mode::kKeep) d.w_DimFl = e.dimension == Mode::kStart;
}

void TJGdata::LineReader::FileNameLine() { d.ZumenFile.assign(From(f0, 5)); }

void TJGdata::LineReader::AxisAngleLine() { d.Jikukaku = Real(1); }

void TJGdata::LineReader::GroupScalesLine() {
  for (int32_t g = 0; g < 16; ++g) d.LGrpScale[static_cast<size_t>(g)] = Real(g + 1);
}

void TJGdata::LineReader::SheetSizeLine() {
  d.ZumenXsize = Real(1);
  d.ZumenYsize = Real(2);
}

void TJGdata::LineReader::StyleWidthsLine() {
  for (int32_t k = 1; k <= 10; ++k) d.Mojisyu[static_cast<size_t>(k)].MjsW = Real(k);
}

void TJGdata::LineReader::StyleHeightsLine() {
  for (int32_t k = 1; k <= 10; ++k) d.Mojisyu[static_cast<size_t>(k)].MjsH = Real(k);
}

void TJGdata::LineReader::StyleSpacingsLine() {
  for (int32_t k = 1; k <= 10; ++k) d.Mojisyu[static_cast<size_t>(k)].MjsD = Real(k);
}

void TJGdata::LineReader::StyleColoursLine() {
  for (int32_t k = 1; k <= 10; ++k) d.Mojisyu[static_cast<size_t>(k)].MjsC = Int(k);
}

void TJGdata::LineReader::ScaleMarkLine() { d.Zusun = true; }

void TJGdata::LineReader::AreaLine() {
  d.AreaX1 = Real(1);
  d.AreaY1 = Real(2);
  d.AreaX2 = Real(3);
  d.AreaY2 = Real(4);
}

void TJGdata::LineReader::ColourValuesLine() {
  // Values beyond the table's last entry have nowhere to go and are ignored.
  const int32_t last = static_cast<int32_t>(d.RGB.size()) - 1;
  for (int32_t k = 1; k < n && k <= last; ++k) d.RGB[static_cast<size_t>(k)] = Int(k);
}

void TJGdata::LineReader::LineTypeLine() {
  const int32_t v = TextToInt(From(f0, 2));
  if (First(d.w_FlgLtp)) d.CurLtp = v;
  d.w_Ltp = v;
}

void TJGdata::LineReader::WidthLine() {
  const int32_t v = TextToInt(From(f0, 2));
  if (First(d.w_FlgWid)) d.CurWid = v;
  d.w_Wid = v;
  d.WidF = true;
}

void TJGdata::LineReader::FontLine() {
  const View name = kt53_detail::BoundedFontName(From(f0, 3));
  // An empty name leaves the drawing's font for the next font line to set.
  if (d.CurFont.empty()) d.CurFont.assign(name);
  d.w_Font.assign(name);
}

void TJGdata::LineReader::TextValueLine() {
  const char16_t c = f0.size() > 2 ? f0[2] : u'0';
  d.w_Mbs = (c >= u'0' && c <= u'8') ? c - u'0' : 0;
}

void TJGdata::LineReader::AttrBitLine() { d.w_Attr |= 1 << (f0[1] - u'1'); }

void TJGdata::LineReader::PointColourLine() { d.w_PtCol = TextToInt(From(f0, 2)); }

void TJGdata::LineReader::CircleLine() {
  if (auto* r = Add<EntityKind::Circle>()) ReadValues(*r, *this);
}

void TJGdata::LineReader::ArcLine() {
  if (auto* r = Add<EntityKind::Arc>()) ReadValues(*r, *this);
}

// An "cs" line inside a dimension sequence is the dimension's text.
void TJGdata::LineReader::TextLine() {
  const int32_t kind = TextKind(f0);
  if (d.w_DimFl && kind == 2) {
    AddDimension();
  } else {
    AddText(kind);
  }
}

void TJGdata::LineReader::PntLine() {
  if (auto* r = Add<EntityKind::Point>()) {
    r->att.Col = d.w_PtCol;
    ReadValues(*r, *this);
  }
}

void TJGdata::LineReader::MarkLine() {
  if (auto* r = Add<EntityKind::Mark>()) {
    r->att.Col = d.w_PtCol;
    ReadValues(*r, *this);
  }
}

void TJGdata::LineReader::BlockLine() {
  if (auto* r = Add<EntityKind::Block>()) ReadValues(*r, *this);
}

void TJGdata::LineReader::GroupLine() {
  const int32_t g = HexDigitAt(f0, 2);
  if (First(d.w_FlgLGrp)) d.CurLGrp = g;
  d.w_LGrp = g;
  if (n >= 2 && static_cast<size_t>(g) < d.LGrpStat.size()) {
    d.LGrpStat[static_cast<size_t>(g)] = Int(1);
  }
}

void TJGdata::LineReader::LayerLine() {
  const int32_t l = HexDigitAt(f0, 2);
  if (First(d.w_FlgLay)) d.CurLay = l;
  d.w_Lay = l;
  // The group may have been set out of range by a setter: then there is no entry to write.
  if (n >= 2 && IsGroupOrLayer(d.w_LGrp)) {
    const auto at = static_cast<size_t>(d.w_LGrp * 16 + l);
    if (at < d.LayStat.size()) d.LayStat[at] = Int(1);
  }
}

void TJGdata::LineReader::NameLine(bool layer) {
  std::u16string* target = nullptr;
  if (!layer) {
    if (IsGroupOrLayer(d.w_LGrp) && static_cast<size_t>(d.w_LGrp) < d.LGrpName.size()) {
      target = &d.LGrpName[static_cast<size_t>(d.w_LGrp)];
    }
  } else if (IsGroupOrLayer(d.w_LGrp) && IsGroupOrLayer(d.w_Lay)) {
    const auto at = static_cast<size_t>(d.w_LGrp * 16 + d.w_Lay);
    if (at < d.LayName.size()) target = &d.LayName[at];
  }
  if (target == nullptr) return;
  // The name's words come back joined by one blank each, the empty last field included.
  target->assign(From(f0, 3));
  for (int32_t k = 1; k < n; ++k) {
    target->push_back(u' ');
    target->append(f[k]);
  }
}

void TJGdata::LineReader::ColourLine() {
  const int32_t c = TextToInt(From(f0, 2));
  if (First(d.w_FlgCol)) d.CurCol = c;
  d.w_Col = c;
  if (c == 10 && n >= 2) d.w_SlCol = Int(1);
}

void TJGdata::LineReader::StyleLine() {
  const int32_t s = TextToInt(From(f0, 2));
  // Only the free style 0 brings its own size, spacing and colour.
  const bool own = s == 0 && n >= 5;
  if (First(d.w_FlgMjs)) {
    d.CurMjs = s;
    if (own) {
      d.CurMjsW = Real(1);
      d.CurMjsH = Real(2);
      d.CurMjsD = Real(3);
      d.CurMjsC = Int(4);
    }
  }
  d.w_Mjs = s;
  if (own) {
    d.w_MjsW = Real(1);
    d.w_MjsH = Real(2);
    d.w_MjsD = Real(3);
    d.w_MjsC = Int(4);
  }
}

void TJGdata::LineReader::PointLine() {
  // The last marker present decides the status; the number ends at its first occurrence.
  struct Marker {
    View text;
    int32_t sta;
  };
  constexpr Marker kMarkers[] = {{u"-", 1}, {u"ln", 2}, {u"ci", 3}, {u"ch", 4}};
  View number = From(f0, 2);
  int32_t sta = 0;
  for (const Marker& m : kMarkers) {
    const size_t p = f0.find(m.text);
    if (p == View::npos) continue;
    number = Mid(f0, 2, p >= 2 ? p - 2 : 0);
    sta = m.sta;
  }
  const int32_t no = TextToInt(number);
  if (no < 1 || no > 99 || static_cast<size_t>(no) >= d.IPoints.size()) return;
  TJwwIndPoint& pt = d.IPoints[static_cast<size_t>(no)];
  pt.flg = true;
  pt.x = Real(1);
  pt.y = Real(2);
  pt.sta = sta;
  Increment(d.IPointN);
}

void TJGdata::LineReader::NextIPNoLine() {
  // The number runs from position 3 to the first "ch", else "ci", else "ln".
  size_t len = f0.size();
  for (const View marker : {View(u"ln"), View(u"ci"), View(u"ch")}) {
    const size_t p = f0.find(marker);
    if (p != View::npos && p >= 3) len = p - 3;
  }
  d.w_IPNo = TextToInt(Mid(f0, 3, len));
}

// A text as its line gives it, with the pen's style and font and the pen's attributes that
// the record will get. It is made whole before the record is added, so that running out of
// memory for its strings lists nothing rather than a text without its string.
TJwwEntText TJGdata::LineReader::ReadText(int32_t kind) const {
  TJwwEntText t;
  d.SetEntAttr(t.att);
  t.no = kind;
  d.SetTextStyle(t);
  ReadValues(t, *this);
  t.fo = d.w_Font;
  return t;
}

void TJGdata::LineReader::AddText(int32_t kind) {
  TJwwEntText t = ReadText(kind);
  if (auto* r = Add<EntityKind::Text>()) *r = std::move(t);
}

void TJGdata::LineReader::AddDimension() {
  TJwwEntText t = ReadText(2);
  TJwwEntDim* r = Add<EntityKind::Dim>();
  if (r == nullptr) return;
  r->lin = d.EntSunLine;
  r->lin.CrvNo = 0;
  r->txt = std::move(t);
}

template <EntityKind K, class... Corner>
void TJGdata::LineReader::AddSolid(Corner... corners) {
  if (auto* r = Add<K>()) {
    r->Color = d.w_SlCol;
    ReadValues(*r, Corners<sizeof...(Corner)>{{corners...}});
  }
}

// Coinciding corners reduce a solid; none is ever dropped.
void TJGdata::LineReader::Solid2Line() { AddSolid<EntityKind::Solid2>(Pt(1), Pt(3)); }

void TJGdata::LineReader::Solid3Line() {
  const Point p1 = Pt(1), p2 = Pt(3), p3 = Pt(5);
  if (Same(p1, p2)) {
    AddSolid<EntityKind::Solid2>(p1, p3);
  } else if (Same(p2, p3)) {
    AddSolid<EntityKind::Solid2>(p1, p2);
  } else {
    AddSolid<EntityKind::Solid3>(p1, p2, p3);
  }
}

void TJGdata::LineReader::Solid4Line() {
  const Point p1 = Pt(1), p2 = Pt(3), p3 = Pt(5), p4 = Pt(7);
  if (Same(p1, p2) && Same(p1, p3)) {
    AddSolid<EntityKind::Solid2>(p1, p4);
  } else if (Same(p2, p3) && Same(p2, p4)) {
    AddSolid<EntityKind::Solid2>(p1, p2);
  } else if (Same(p1, p2) && Same(p3, p4)) {
    AddSolid<EntityKind::Solid2>(p1, p3);
  } else if (Same(p4, p1) || Same(p4, p2) || Same(p4, p3)) {
    AddSolid<EntityKind::Solid3>(p1, p2, p3);
  } else if (Same(p3, p1) || Same(p3, p2)) {
    AddSolid<EntityKind::Solid3>(p1, p2, p4);
  } else if (Same(p2, p1)) {
    AddSolid<EntityKind::Solid3>(p1, p3, p4);
  } else {
    AddSolid<EntityKind::Solid4>(p1, p2, p3, p4);
  }
}

template <EntityKind K>
void TJGdata::LineReader::RoundSolidLine() {
  if (auto* r = Add<K>()) {
    r->Color = d.w_SlCol;
    ReadValues(*r, *this);
  }
}

void TJGdata::LineReader::FourFieldLine() {
  if (!d.w_DimFl) {
    if (auto* r = Add<EntityKind::Line>()) {
      r->CrvNo = d.w_CrvFl ? d.w_CrvNo : 0;
      ReadValues(*r, *this);
    }
  } else {
    // Inside a dimension the line waits for the dimension's text; a later one replaces it.
    TJwwEntLine& sun = d.EntSunLine;
    d.SetEntAttr(sun.att);
    sun.CrvNo = 0;
    ReadValues(sun, *this);
  }
}
