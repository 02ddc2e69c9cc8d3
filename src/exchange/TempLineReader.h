// The line reader (ReadTempLine) as the read pipeline drives it: one line's fields, already
// split and with its first numbers converted, into drawing state, pen state and entity lists.
#pragma once

#include <cstdint>
#include <string_view>

#include "exchange/Diff.h"
#include "exchange/EntityKinds.h"
#include "exchange/Fields.h"
#include "exchange/Grammar.h"
#include "exchange/JwwGaibu.h"
#include "util/MyFunc.h"

namespace kt53::detail {

// The first fields of a line are converted to numbers ahead of the interpretation, on the
// second thread; later fields (group scales, style tables) are converted when used.
inline constexpr int32_t kAheadReals = 9;

struct XY {
  double x, y;
};

}  // namespace kt53::detail

struct TJGdata::TempLineReader {
  using View = std::u16string_view;
  using EntityKind = kt53::EntityKind;
  using XY = kt53::detail::XY;

  TJGdata& d;
  const kt53::detail::LineFields& f;
  const int32_t n;  // N, the number of fields
  const View f0;
  const double* ahead = nullptr;  // TextToReal of fields 0..kAheadReals-1, when converted
  // Given only when a caller asked for the comment lines (kt53::OpenTempFileEx with a
  // visitor): the line's number from 1, blank lines counted, and the whole line.
  const kt53::CommentVisitor* comments = nullptr;
  int64_t lineNumber = 0;
  View wholeLine;

  // Splits and interprets one line read on the caller's thread alone; a line that memory
  // could not hold is lost (r_LineLost).
  static void ReadWhole(TJGdata& d, View line, const kt53::CommentVisitor* comments = nullptr,
                        int64_t number = 0);

  double Real(int32_t k) const {
    return (ahead != nullptr && k >= 0 && k < kt53::detail::kAheadReals) ? ahead[k]
                                                                         : TextToReal(f[k]);
  }
  int32_t Int(int32_t k) const { return TextToInt(f[k]); }
  View Text(int32_t k) const { return f[k]; }
  XY Pt(int32_t k) const { return {Real(k), Real(k + 1)}; }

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

  // Walks the line (exchange/LineWalk.h): its row's handler, then the row's effect on the
  // sequences, which live in the object's pen state.
  void Read();
  // The handler of rule R: a specialization in TempLineReader.cpp, the one place that calls
  // them, or there the one of the rules whose line is a plain record. A rule with neither
  // does not build.
  template <kt53::detail::LineRule R>
  void Handle();
  // A handler as a plain function, which the dispatch table calls without a member pointer.
  template <kt53::detail::LineRule R>
  static void Run(TempLineReader& r) {
    r.Handle<R>();
  }

  // What the handlers share.
  void Name(bool layer);
  template <class T>
  void StyleColumn(T TJwwMojisyu::*column);
  TJwwEntText ReadText(int32_t kind) const;
  void AddText(int32_t kind);
  void AddDimension();
  template <EntityKind K, class Src>
  void AddRecord(const Src& src);
  template <EntityKind K, class... Corner>
  void AddSolid(Corner... corners);
};
