// The read pipeline: the first pass that counts lines and reserves the lists, and for large
// files a second thread that decodes, splits and converts lines in batches ahead of the line
// reader (exchange/TempLineReader.cpp), which takes them in file order.
#include <algorithm>
#include <array>
#include <cfenv>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "exchange/Batches.h"
#include "exchange/Diff.h"
#include "exchange/EntityKinds.h"
#include "exchange/Fields.h"
#include "exchange/Grammar.h"
#include "exchange/JwwGaibu.h"
#include "exchange/ReadAhead.h"
#include "exchange/TempLineReader.h"
#include "exchange/TextFile.h"
#include "exchange/Toolkit.h"
#include "util/MyFunc.h"

namespace {

using View = std::u16string_view;
using kt53::EntityKind;

// One batch of lines the second thread hands over: their fields as ranges of one text, and
// the first fields' numbers.
struct FieldRange {
  size_t offset, length;
};
// A field's place has the text's own size type: however long its lines, a batch cannot wrap.
static_assert(std::is_same_v<decltype(FieldRange::offset), std::u16string::size_type>);
struct Batch {
  std::u16string text;             // the lines, and any field joined around a quote
  std::vector<FieldRange> fields;  // every line's fields, line after line
  std::vector<int32_t> counts;     // fields per line
  std::vector<double> reals;       // kt53::detail::kAheadReals per line
  // Only when the comment lines are asked for: every line's number and its whole text.
  std::vector<int64_t> numbers;
  std::vector<FieldRange> lines;
  // Empties the batch for reuse. Storage that one very long line made large goes too, so
  // that it is not kept for the rest of the file: a batch needs about keep_units.
  void Clear(size_t keep_units) noexcept {
    text.clear();
    fields.clear();
    counts.clear();
    reals.clear();
    numbers.clear();
    lines.clear();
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

// The second thread, stopped and joined however the interpretation ends.
class AheadThread {
 public:
  AheadThread(BatchPipe& pipe, std::thread thread) noexcept
      : pipe_(pipe), thread_(std::move(thread)) {}
  AheadThread(const AheadThread&) = delete;
  AheadThread& operator=(const AheadThread&) = delete;
  ~AheadThread() { Join(); }

  // Stops the thread and waits for it; gives what ended it early, if anything.
  std::exception_ptr Join() noexcept {
    pipe_.Stop();
    if (thread_.joinable()) thread_.join();
    return pipe_.Error();
  }

 private:
  BatchPipe& pipe_;
  std::thread thread_;
};

// Splits a line and adds it, with its first numbers (and its number, unless 0), to a batch;
// blank lines are left out.
void AddToBatch(Batch& b, kt53::detail::LineFields& split, View line, int64_t number) {
  split.Split(line);
  if (split.Blank()) return;
  const size_t base = b.text.size();
  b.text.append(line);
  if (number != 0) {
    b.numbers.push_back(number);
    b.lines.push_back({base, line.size()});
  }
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
  for (int32_t k = 0; k < kt53::detail::kAheadReals; ++k)
    b.reals.push_back(k < n ? TextToReal(split[k]) : 0.0);
  b.counts.push_back(n);
}

// The marks of the first pass: a row's kinds (exchange/Grammar.h), bit k for a line that may
// add an entity of kind code k (1 to 15), and bit 0 for a line that may open a dimension
// sequence.
constexpr size_t kDimensionStartMark = 0;
static_assert(std::ranges::none_of(kt53::detail::kGrammar,
                                   [](const kt53::detail::GrammarRow& r) {
                                     return (r.adds >> kDimensionStartMark & 1u) != 0;
                                   }),
              "no kind shares the dimension's mark");

// The fewest bytes a line of a row can have: field 0 (its keyword, at least one byte), then a
// separator and a byte for every further field but the last, which a separator alone makes.
constexpr uint64_t MinBytes(const kt53::detail::GrammarRow& r) {
  const uint64_t first = r.keyword.empty() ? 1 : r.keyword.size();
  return r.minFields <= 1 ? first : first + 2 * static_cast<uint64_t>(r.minFields - 1) - 1;
}

bool IsSeparatorByte(char c) { return c == ' ' || c == '\t'; }

// Only lines that start like a number are counted as lines of four numbers: any line of four
// fields is one, but counting them all would reserve for every four-word line.
bool StartsLikeNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

// The row of the lines of four fields: the only row keyed on nothing but the count.
constexpr const kt53::detail::GrammarRow& kLineRow = *std::ranges::find(
    kt53::detail::kGrammar, kt53::detail::LineRule::kLine, &kt53::detail::GrammarRow::rule);
constexpr uint64_t kLineMinBytes = MinBytes(kLineRow);
static_assert(kLineMinBytes == 6, "four fields: a byte, a blank, a byte, a blank, a byte, a blank");

// The marks of a line as the first pass sees it: the kinds its keyword and length allow.
uint16_t LineMarks(std::string_view head, uint64_t length) {
  using kt53::detail::kGrammar;
  using kt53::detail::Match;
  if (head.empty()) return 0;
  uint16_t marks = 0;
  if (StartsLikeNumber(head[0]) && length >= kLineMinBytes) {
    marks |= kLineRow.adds;
  }
  const auto c0 = static_cast<unsigned char>(head[0]);
  if (c0 >= 128) return marks;
  const kt53::detail::GrammarSlice& slice = kt53::detail::kGrammarSlices[c0];
  for (uint8_t k = 0; k < slice.size; ++k) {
    const kt53::detail::GrammarRow& r = kGrammar[slice.rows[k]];
    const bool opens = r.effect.dimension == kt53::detail::Mode::kStart;
    if (r.match != Match::kExact || (r.adds == 0 && !opens) || length < MinBytes(r)) continue;
    // Field 0 is the keyword itself: the byte after it (when the head holds it) separates.
    const View key = r.keyword;
    const size_t seen = std::min(key.size(), head.size());
    bool same = true;
    for (size_t i = 0; i < seen && same; ++i) same = key[i] == static_cast<unsigned char>(head[i]);
    if (!same || (key.size() < head.size() && !IsSeparatorByte(head[key.size()]))) continue;
    marks |= r.adds;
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
void ReserveFor(TJGdata& d, const kt53::detail::LineStarts& s, uint64_t file_bytes) {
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

namespace {

// The comment visitor of kt53::OpenTempFileEx, until the reading it starts on this thread
// takes it.
thread_local const kt53::CommentVisitor* t_commentVisitor = nullptr;

}  // namespace

kt53::OpenResult kt53::OpenTempFileEx(TJGdata& jg, const std::u16string& file,
                                      const CommentVisitor& comment) noexcept {
  // Cleared however the reading ends, also when it never began (no such file).
  struct Given {
    explicit Given(const CommentVisitor& v) noexcept { t_commentVisitor = &v; }
    ~Given() { t_commentVisitor = nullptr; }
  } given(comment);
  return jg.OpenTempFileEx(file);
}

void TJGdata::TempLineReader::ReadWhole(TJGdata& d, View line, const kt53::CommentVisitor* comments,
                                        int64_t number) {
  // One scratch per thread: the field views are reused from line to line.
  thread_local kt53::detail::LineFields f;
  try {
    f.Split(line);
    if (f.Blank()) return;
    TempLineReader{d, f, f.Count(), f[0], nullptr, comments, number, line}.Read();
  } catch (const std::exception&) {
    // Memory ran out: the line is lost, and OpenTempFile reads no further.
    d.r_LineLost = true;
  }
}

// A line read on the caller's thread alone: split here, then interpreted.
void TJGdata::ReadTempLine(std::u16string_view line) { TempLineReader::ReadWhole(*this, line); }

kt53::detail::ReadAheadSettings& kt53::detail::ReadAhead() noexcept {
  static ReadAheadSettings settings;
  return settings;
}

bool TJGdata::ReadTempFile(kt53::InputFile& file, kt53::detail::FileLines& info) {
  // Taken here, so that a file the visitor itself reads gets none.
  const kt53::CommentVisitor* const comments = std::exchange(t_commentVisitor, nullptr);
  kt53::detail::FileScan scan;
  if (!kt53::detail::ScanFile(file, scan, true, LineMarks)) return false;
  info = scan.info;
  if (!scan.info.valid) return true;  // invalid UTF-8: no line counts
  ReserveFor(*this, scan.starts, scan.bytes);
  r_LineLost = false;
  const kt53::detail::ReadAheadSettings settings = kt53::detail::ReadAhead();
  const bool utf16 = scan.info.encoding == kt53::TextEncoding::Utf16LE ||
                     scan.info.encoding == kt53::TextEncoding::Utf16BE;
  const auto alone = [&] {
    int64_t number = 0;  // every line counted, as an editor numbers them
    const auto line = [&](View text) {
      ++number;
      if (r_LineLost) return;
      TempLineReader::ReadWhole(*this, text, comments, number);
      kt53::detail::EntityBatches::Pass(*this, false);
    };
    return kt53::detail::ForEachLineAfterScan(file, scan, line, &info.undecoded);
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
      kt53::detail::LineFields split;
      std::unique_ptr<Batch> batch;
      bool stopped = false;
      int64_t number = 0;
      const auto line = [&](View text) {
        ++number;
        if (stopped) return;  // the interpretation ended: the rest is passed over
        if (batch == nullptr) {
          batch = pipe.TakeEmpty();
          stopped = batch == nullptr;
          if (stopped) return;
        }
        AddToBatch(*batch, split, text, comments != nullptr ? number : 0);
        if (batch->counts.size() >= batch_lines || batch->text.size() >= batch_units) {
          pipe.Push(std::move(batch));
        }
      };
      read = kt53::detail::ForEachLineAfterScan(file, scan, line, &info.undecoded);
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
  AheadThread ahead(pipe, std::move(worker));

  thread_local kt53::detail::LineFields f;
  thread_local std::array<View, kt53::detail::kMaxFields> views;
  while (std::unique_ptr<Batch> b = pipe.Pop()) {
    size_t field = 0;
    for (size_t i = 0; i < b->counts.size() && !r_LineLost; ++i) {
      const int32_t n = b->counts[i];
      for (int32_t k = 0; k < n; ++k, ++field) {
        const FieldRange r = b->fields[field];
        views[static_cast<size_t>(k)] = View(b->text.data() + r.offset, r.length);
      }
      f.Assign(views.data(), n);
      int64_t number = 0;
      View whole;
      if (comments != nullptr) {
        number = b->numbers[i];
        whole = View(b->text.data() + b->lines[i].offset, b->lines[i].length);
      }
      try {
        TempLineReader{
            *this,    f,      n,    f[0], b->reals.data() + i * kt53::detail::kAheadReals,
            comments, number, whole}
            .Read();
      } catch (const std::exception&) {
        r_LineLost = true;  // memory ran out: reading stops here
      }
    }
    pipe.Recycle(std::move(b));
    if (r_LineLost) break;
    kt53::detail::EntityBatches::Pass(*this, false);
  }
  if (const std::exception_ptr error = ahead.Join()) std::rethrow_exception(error);
  return read;
}

namespace kt53::detail {

void EntityBatches::Pass(TJGdata& jg, bool last) {
  EntityBatches* const b = jg.r_Batches;
  if (b == nullptr || (!last && jg.EntN < b->size)) return;
  const int32_t held = static_cast<int32_t>(IndexEntries(jg).size());
  if (held > 0) b->take(jg, b->first);
  b->first += held;
  // The lists keep their storage for the next batch: an addition clears the slot it takes.
  ForEachKind([&](auto k) { Count<k.value>(jg) = 0; });
  jg.EntN = 0;
}

void EntityBatches::Attach(TJGdata& jg, EntityBatches* b) noexcept { jg.r_Batches = b; }

kt53::OpenResult OpenInBatches(TJGdata& jg, const std::u16string& fn, int32_t size,
                               const TakeBatch& take) {
  EntityBatches batches{std::max(size, 1), take};
  EntityBatches::Attach(jg, &batches);
  const kt53::OpenResult opened = jg.OpenTempFileEx(fn);
  try {
    EntityBatches::Pass(jg, true);
  } catch (...) {
    EntityBatches::Attach(jg, nullptr);
    throw;
  }
  EntityBatches::Attach(jg, nullptr);
  return opened;
}

}  // namespace kt53::detail
