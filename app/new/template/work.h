// @NAME@'s work on a drawing that is already read, apart from its files, so that a test runs
// it on a drawing in memory (main.cpp is the tool around it). As written it moves every line
// by DX DY and sends the drawing back; put your own work in its place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"
#include "exchange/Toolkit.h"
#include "util/MyFunc.h"

namespace tool {

struct Move {
  double dx = 10.0, dy = 0.0;
};

// The arguments [DX DY]: 10 0 without them; nothing, with the reason in error, otherwise.
inline std::optional<Move> ParseArguments(const std::vector<std::u16string>& args,
                                          std::string& error) {
  if (args.empty()) return Move{};
  if (args.size() != 2) {
    error = "give DX DY, or nothing for 10 0";
    return std::nullopt;
  }
  // Strictly: "abc" is an error naming it, never a move by 0.
  const std::optional<double> dx = kt53::RealArgument(args[0], error);
  const std::optional<double> dy = dx ? kt53::RealArgument(args[1], error) : std::nullopt;
  if (!dx || !dy) return std::nullopt;
  return Move{*dx, *dy};
}

// The whole answer for the drawing read into jg: every line moved, every entity sent back,
// and a comment line that says what was done. False, with jg holding only a comment that
// says why, when the arguments are wrong or Escape stopped it.
inline bool Answer(TJGdata& jg, const std::vector<std::u16string>& args) {
  std::string error;
  const std::optional<Move> move = ParseArguments(args, error);
  jg.S_Init();  // always before the first command: it resets the attribute cache
  if (!move) {
    jg.S_Comment(u"@NAME@: " + kt53::FromUtf8(error));
    return false;
  }
  // Walk and edit: the lines the host handed over, the segments of polylines included, in
  // place. (A builder that adds to a list makes a span of that list invalid: copy first.)
  int32_t moved = 0;
  for (TJwwEntLine& l : kt53::Entities<kt53::EntityKind::Line>(jg)) {
    l.x1 += move->dx;
    l.y1 += move->dy;
    l.x2 += move->dx;
    l.y2 += move->dy;
    ++moved;
  }
  // Answer: every entity as it is now, polylines as polylines; the host draws what is sent.
  if (!jg.S_EntAllp(kt53::EntOverrides{})) {
    jg.StopJwwGaibu();
    jg.S_Comment(u"@NAME@: stopped by Escape");
    return false;
  }
  jg.S_Comment(u"@NAME@: " + IntToText(moved) + (moved == 1 ? u" line moved" : u" lines moved"));
  return true;
}

}  // namespace tool
