// The reader's second thread: how large a file must be before the decoding, splitting and
// number conversion of its lines run ahead of their interpretation on a thread of their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kt53::detail {

struct ReadAheadSettings {
  // Files of at least this many bytes (as the first pass finds them) use the second thread;
  // smaller ones are read on the caller's thread alone.
  uint64_t min_bytes = uint64_t{4} << 20;
  // Lines handed over at a time; a batch goes sooner once it holds batch_units UTF-16 code
  // units, so that batches of long lines keep the memory in flight small.
  size_t batch_lines = 4096;
  size_t batch_units = size_t{1} << 20;
};

// The settings in force; tests lower them to run small files through the second thread.
ReadAheadSettings& ReadAhead() noexcept;

}  // namespace kt53::detail
