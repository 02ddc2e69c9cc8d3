// The exchange library: one object, TJGdata, through which a tool talks to the host CAD.
// Read the host's JWC_TEMP.TXT into drawing state and typed entity lists, send drawing
// commands (attributes only when they change), build entities in memory, send them all
// back, and save the answer in the encoding the host used.
//
// Conventions: texts are UTF-16 (std::u16string), integers int32_t, reals double. No call
// throws; failures give 0, false or nothing. Lists grow in blocks of 1000 entries, so
// size() of a list is its count rounded up to a multiple of 1000.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/ToolkitTypes.h"
// ExistsFile, RemoveFile and EscPressed: the helpers' file and key routines, for every tool.
#include "platform/MyFuncSys.h"

// A numbered point of the host ("hp" line).
struct TJwwIndPoint {
  bool flg = false;  // true once the point has been given
  double x = 0.0;
  double y = 0.0;
  int32_t sta = 0;  // marker: 0 none, 1 "-", 2 "ln", 3 "ci", 4 "ch"
};

// One entry of the entity index.
struct TJwwEntNo {
  int32_t yn = 0;  // kind code 1..15
  int32_t no = 0;  // 0-based position in the list of that kind
};

// The attributes every entity carries.
struct TJwwEntAttr {
  int32_t IPNo = 0;  // number of the "hhp" line before the entity, else 0
  int32_t LGrp = 0;  // layer group 0..15
  int32_t Lay = 0;   // layer 0..15 within the group
  int32_t Col = 0;   // colour number (point colour for points/marks, text colour for texts)
  int32_t Ltp = 0;   // line-type number
  int32_t Wid = 0;   // line width
  int32_t Attr = 0;  // attribute bits 1, 2, 4, 8, 16 ("z1".."z5")
};

// Line segment (kind 1).
struct TJwwEntLine {
  TJwwEntAttr att;
  int32_t CrvNo = 0;  // polyline number the segment belongs to, 0 for none
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
};

// Circle (kind 2).
struct TJwwEntCircle {
  TJwwEntAttr att;
  double cx = 0.0, cy = 0.0, cr = 0.0;
};

// Arc (kind 3): the values in the order of the "ci" line.
struct TJwwEntArc {
  TJwwEntAttr att;
  double cx = 0.0, cy = 0.0, cr = 0.0;
  double sa = 0.0, ea = 0.0;  // start and end angle
  double he = 0.0;            // flattening factor
  double ka = 0.0;            // tilt angle
};

// Text (kind 4).
struct TJwwEntText {
  TJwwEntAttr att;  // att.Col is the text colour
  int32_t no = 0;   // text kind 0..9: "ch" "cv" "cs" "cr" "co" "cp" "ct" "ck" "cz" "c2"
  int32_t cc = 0;   // the "cc" value (0..8) in force for the text
  int32_t cn = 0;   // text style 1..10 from Mojisyu, else a free style
  double mw = 0.0, mh = 0.0, md = 0.0;  // character width, height, spacing
  double x1 = 0.0, y1 = 0.0;            // the text's point
  double x2 = 0.0, y2 = 0.0;            // direction vector
  std::u16string fo;                    // font name, at most 255 code units (see below)
  std::u16string st;                    // the string
  // A font name longer than 255 UTF-16 code units (real ones have at most 31 characters) is
  // cut there when read and when set by S_Font or A_Font, so that texts, each holding its
  // font's name, never multiply a huge one.
};

// Point (kind 5).
struct TJwwEntPnt {
  TJwwEntAttr att;
  double px = 0.0, py = 0.0;
};

// Point with a mark (kind 6).
struct TJwwEntMark {
  TJwwEntAttr att;
  double px = 0.0, py = 0.0;
  double bai = 0.0;  // scale factor
  double ang = 0.0;  // angle
  int32_t cod = 0;   // mark code
};

// Dimension (kind 7): its own attributes, its line and its text.
struct TJwwEntDim {
  TJwwEntAttr att;
  TJwwEntLine lin;
  TJwwEntText txt;
};

// Block placement (kind 8); read, never sent back.
struct TJwwEntBlk {
  TJwwEntAttr att;
  double px = 0.0, py = 0.0;
  std::u16string nam;
};

// Solid of two corner points (kind 9).
struct TJwwEntSld2 {
  TJwwEntAttr att;
  int32_t Color = 0;  // solid colour value r + g*256 + b*65536
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
};

// Solid of three corner points (kind 10).
struct TJwwEntSld3 {
  TJwwEntAttr att;
  int32_t Color = 0;
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0, x3 = 0.0, y3 = 0.0;
};

// Solid of four corner points (kind 11).
struct TJwwEntSld4 {
  TJwwEntAttr att;
  int32_t Color = 0;
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0, x3 = 0.0, y3 = 0.0, x4 = 0.0, y4 = 0.0;
};

// Circular solid ("sc" kind 12, "se" kind 13), values in the order of the line.
struct TJwwEntSldC {
  TJwwEntAttr att;
  int32_t Color = 0;
  double cx = 0.0, cy = 0.0, cr = 0.0, he = 0.0, ka = 0.0, sa = 0.0, da = 0.0;
  int32_t fl = 0;  // code, the last value of the line
};

// Circular solid with inner radius ("so" kind 14, "sg" kind 15).
struct TJwwEntSldD {
  TJwwEntAttr att;
  int32_t Color = 0;
  double cx = 0.0, cy = 0.0, cr = 0.0, he = 0.0, ka = 0.0, sa = 0.0, da = 0.0;
  double ri = 0.0;  // inner radius
};

// One segment of the polyline buffer.
struct TJwwPLine {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
};

// One text style of the table Mojisyu.
struct TJwwMojisyu {
  double MjsW = 0.0, MjsH = 0.0, MjsD = 0.0;  // character width, height, spacing
  int32_t MjsC = 0;                           // colour number
};

namespace kt53 {

// The defaults of TJGdata in one place: the field initialisers below show them, DataInit
// gives them to the drawing state and S_Init to the pen.
struct Defaults {
  // The drawing's current attributes (Cur*) and the pen's (w_*) until a file or a command
  // sets them.
  static constexpr int32_t kLGrp = 0, kLay = 0, kCol = 1, kLtp = 1, kWid = 0, kMjs = 1;
  static constexpr double kMjsW = 2.0, kMjsH = 2.0, kMjsD = 0.0;
  static constexpr int32_t kMjsC = 1;
  static constexpr int32_t kPtCol = 1;  // point colour of the pen
  // "<ＭＳ ゴシック>": the host's default font, the pen's font until one is read or set. The
  // drawing's own font (CurFont) starts empty.
  static constexpr std::u16string_view kFont = u"<\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF>";

  static constexpr double kZumenXsize = 1189.0, kZumenYsize = 841.0;
  // Every layer group's scale 1.
  static constexpr std::array<double, 16> kLGrpScale = [] {
    std::array<double, 16> a{};
    a.fill(1.0);
    return a;
  }();
  // Styles 1 to 10 of width and height 3, spacing 0 and colour 2; slot 0 is unused.
  static constexpr std::array<TJwwMojisyu, 11> kMojisyu = [] {
    std::array<TJwwMojisyu, 11> a{};
    for (size_t k = 1; k < a.size(); ++k) a[k] = TJwwMojisyu{3.0, 3.0, 0.0, 2};
    return a;
  }();
  // The pending dimension line before any is read: (0, 0) to (1, 0), colour and type 1.
  static constexpr TJwwEntLine kEntSunLine{
      {0, kLGrp, kLay, kCol, kLtp, kWid, 0}, 0, 0.0, 0.0, 1.0, 0.0};
  // The lengths DataInit gives the tables.
  static constexpr size_t kIPoints = 100, kGroups = 16, kLayers = 256;
};

}  // namespace kt53

// Test access to the private pen state (defined only by the tests).
struct TJGdataTestAccess;
namespace kt53 {
class InputFile;
}  // namespace kt53
namespace kt53::detail {
struct BufferMark;
struct CurveNumbers;
struct EntityBatches;
struct FileLines;
struct AnswerReading;
enum class SentAs : uint8_t;
}  // namespace kt53::detail

class TJGdata {
 public:
  // Create: every field to its default (DataInit).
  TJGdata();
  // Destroy: DataFree, then the object's storage.
  virtual ~TJGdata();
  TJGdata(const TJGdata&) = delete;
  TJGdata& operator=(const TJGdata&) = delete;

  // ---- Life cycle, buffer and files ----

  // Every field to its default, every list empty; RGB keeps its values.
  void DataInit();
  // Releases the storage of every list; counts keep their values. Only DataInit or
  // destruction may follow.
  void DataFree() noexcept;
  // Discards every buffered line; the buffer is complete again.
  void StopJwwGaibu() noexcept;
  // Reads the exchange file fn and adds what it holds; true when the whole file was read.
  // A line that cannot be stored (memory ran out, or a list is at its limit) ends the
  // reading there with false; what was read before it stays. Call S_Init after it and
  // before any command: the reader leaves the pen state on the file's last attributes, and
  // commands would leave out lines the host still needs.
  bool OpenTempFile(const std::u16string& fn);
  // Writes the buffer (or "hq" when empty) as fn in the host's encoding; true on success.
  // A buffer that lost a line because memory ran out is not written: that is a failure too.
  // A failed save removes fn so that the host never reads a half-written answer.
  bool SaveTempFile(const std::u16string& fn);
  // Resets the pen state for output: the first command of each kind sends its line. Call it
  // after OpenTempFile and before the first command (S_EntAll included). It also gives the
  // builders the library's defaults, not the drawing's: call A_Current after it for those.
  void S_Init();
  // Appends one line to the command buffer, unchanged. A line that cannot be stored marks
  // the buffer incomplete (see SaveTempFile).
  void SendMem(const std::u16string& s) noexcept;
  // Appends the comment line "h#" + s; line breaks and NULs in s become blanks.
  void S_Comment(const std::u16string& s) noexcept;

  // ---- Entity index and conversions ----

  // Appends (a_yn, a_no) to the entity index.
  void SetEntNo(int32_t a_yn, int32_t a_no) noexcept;
  // Fills at from the pen state (IPNo, LGrp, Lay, Col, Ltp, Wid, Attr).
  void SetEntAttr(TJwwEntAttr& at) const noexcept;
  // Copies all seven attributes of a2 into a1.
  void CopyEntAttr(TJwwEntAttr& a1, const TJwwEntAttr& a2) const noexcept;
  // Display colour value of colour number col; 0 outside the table.
  int32_t GetColorDisp(int32_t col) const noexcept;

  // ---- Attribute commands: a line only when the value changes what the host holds ----

  void S_Area() noexcept;                          // "hn" with the area rectangle
  void S_LGrp(int32_t lgrp) noexcept;              // "lg" + hex digit
  void S_Lay(int32_t lay) noexcept;                // "ly" + hex digit
  void S_Col(int32_t col, int32_t mode) noexcept;  // "lc"; mode 1: extended numbering
  void S_Ltp(int32_t ltp, int32_t mode) noexcept;  // "lt"; mode 1: extended numbering
  void S_Wid(int32_t wid) noexcept;                // "lw", only once widths were read
  void S_Mjs(int32_t mjs, double mw, double mh, double md, int32_t col,
             int32_t mode) noexcept;                         // "cn" text style
  void S_Mbs(int32_t mbs) noexcept;                          // "cc"
  void S_Font(const std::u16string& fnt) noexcept;           // "cn\"$" + font name (cut: `fo`)
  void S_PCol(int32_t col, int32_t mode) noexcept;           // "pn" point colour
  void S_SCol(int32_t col) noexcept;                         // "lc10 value" solid colour
  void S_SColRGB(int32_t r, int32_t g, int32_t b) noexcept;  // as S_SCol from components
  void S_Attr(int32_t att) noexcept;                         // "z1".."z5" for the bits of att
  void S_Attr(bool at1, bool at2, bool at3, bool at4, bool at5) noexcept;
  void S_Attr(int32_t at1, int32_t at2, int32_t at3, int32_t at4, int32_t at5) noexcept;

  // ---- Entity commands: degenerate geometry (any value not finite too) is dropped ----

  void S_Line(double x1, double y1, double x2, double y2) noexcept;
  void S_PLineStart() noexcept;  // "pl"
  void S_PLineEnd() noexcept;    // "#"
  void S_PLine() noexcept;       // the polyline buffer as lines
  void S_PLineReset() noexcept;  // empties the polyline buffer
  void S_PLineSet(double px1, double py1, double px2, double py2) noexcept;
  void S_Ten(double x, double y) noexcept;
  void S_Mark(double x, double y, double bai, double ang, int32_t cod) noexcept;
  void S_Circle(double x, double y, double r) noexcept;
  void S_Arc(double x, double y, double r, double sa, double ea, double h, double ka) noexcept;
  void S_Text(int32_t no, double x1, double y1, double x2, double y2,
              const std::u16string& m) noexcept;
  void S_Dim(double lx1, double ly1, double lx2, double ly2, double tx1, double ty1, double tx2,
             double ty2, const std::u16string& m) noexcept;
  void S_Solid2(double x1, double y1, double x2, double y2) noexcept;
  void S_Solid3(double x1, double y1, double x2, double y2, double x3, double y3) noexcept;
  void S_Solid4(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                double y4) noexcept;
  void S_SolidC(double x, double y, double r, double h, double ka, double sa, double da,
                int32_t cod) noexcept;
  void S_SolidD(double x, double y, double r, double h, double ka, double sa, double da,
                int32_t cod) noexcept;
  void S_SolidO(double x, double y, double r, double h, double ka, double sa, double da,
                double ri) noexcept;
  void S_SolidG(double x, double y, double r, double h, double ka, double sa, double da,
                double ri) noexcept;

  // ---- Whole-drawing output (overrides: -1 or out of range keeps the entity's own) ----

  // Every entity in index order; a1 group, a2 layer, a3 colour, a4 line type, a5 width,
  // a6 text colour, a7 mbs, a8 solid colour value (when a3 is 10). Escape aborts. An entity
  // holding a value that is not finite is passed over with its attribute lines.
  void S_EntAll(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                int32_t a8) noexcept;
  // As S_EntAll, but the lines of each curve go out again as a "pl" ... "#" block, and every
  // curve is sent after all other entities, in rising curve number. No attribute line stands
  // inside a block: where a segment's attributes differ from the one before, the block ends,
  // the attribute lines follow and a new block holds the rest (attribute bits stay inside).
  void S_EntAllp(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6, int32_t a7,
                 int32_t a8) noexcept;

  // ---- Attribute setters for the builders (no line is buffered) ----

  void A_LGrp(int32_t lgrp) noexcept;
  void A_Lay(int32_t lay) noexcept;
  void A_Col(int32_t col, int32_t mode) noexcept;
  void A_Ltp(int32_t ltp, int32_t mode) noexcept;
  void A_Wid(int32_t wid) noexcept;
  void A_Mjs(int32_t mjs, double mw, double mh, double md, int32_t col, int32_t mode) noexcept;
  void A_Mbs(int32_t mbs) noexcept;
  void A_Font(const std::u16string& fnt) noexcept;
  void A_PCol(int32_t col, int32_t mode) noexcept;
  void A_SCol(int32_t col) noexcept;
  void A_SColRGB(int32_t r, int32_t g, int32_t b) noexcept;
  void A_Attr(int32_t att) noexcept;
  // Builders follow the drawing: every setter above from the drawing's current attributes
  // as read (Cur*; the width too, the font when one was read). The file names no current
  // point colour, solid colour, mbs or attribute bits: points take CurCol, the rest 0.
  void A_Current() noexcept;

  // ---- Entity builders: add to the lists with the pen state, or with explicit at ----
  // Each adds one record to its list and the index, with the current attributes (IPNo,
  // group, layer, colour, line type, width, bits as the A_ setters left them); the overload
  // with a leading `at` gives the record those seven instead. Degenerate geometry, any value
  // that is not finite included, adds nothing. S_EntAll or S_EntAllp sends what was built.
  // Coordinates, lengths and angles (degrees) are the host's own units. Text sizes (the
  // style's width, height and spacing) are stored and sent as given: the library never
  // scales them by a group's hs (LGrpScale), and the format does not say whether the host
  // draws them in drawing units or scales them with hs.

  // A line from (ax1, ay1) to (ax2, ay2); not when the points coincide (within 1e-10).
  void A_Line(double ax1, double ay1, double ax2, double ay2) noexcept;
  void A_Line(TJwwEntAttr at, double ax1, double ay1, double ax2, double ay2) noexcept;
  // A point; its colour is the point colour (A_PCol), or at.Col.
  void A_Ten(double ax, double ay) noexcept;
  void A_Ten(TJwwEntAttr at, double ax, double ay) noexcept;
  // A mark at (ax, ay): scale abai (|abai| <= 1e-10 becomes 1), angle aang, code acod
  // (-7..11, else -3); its colour is the point colour, or at.Col.
  void A_Mark(double ax, double ay, double abai, double aang, int32_t acod) noexcept;
  void A_Mark(TJwwEntAttr at, double ax, double ay, double abai, double aang,
              int32_t acod) noexcept;
  // A circle of centre (ax, ay) and radius ar; not when ar <= 1e-10.
  void A_Circle(double ax, double ay, double ar) noexcept;
  void A_Circle(TJwwEntAttr at, double ax, double ay, double ar) noexcept;
  // An arc: centre, radius ar (> 1e-10), start and end angle asa, aea, flattening ah
  // (|ah| <= 1e-10 becomes 1) and tilt aka, as docs/exchange-format.md draws them.
  void A_Arc(double ax, double ay, double ar, double asa, double aea, double ah,
             double aka) noexcept;
  void A_Arc(TJwwEntAttr at, double ax, double ay, double ar, double asa, double aea, double ah,
             double aka) noexcept;
  // A text of kind ano (0..9: "ch" .. "c2", else 0) at its point (ax1, ay1) along the
  // direction vector (ax2, ay2), string am kept as given; the style, its sizes and colour,
  // cc and font from the setters (A_Mjs, A_Mbs, A_Font). Not for a vector (0, 0) or a blank am.
  void A_Text(int32_t ano, double ax1, double ay1, double ax2, double ay2,
              const std::u16string& am) noexcept;
  void A_Text(TJwwEntAttr at, int32_t ano, double ax1, double ay1, double ax2, double ay2,
              const std::u16string& am) noexcept;
  // A dimension: its line (lx1, ly1)-(lx2, ly2), its text at the point (tx1, ty1) along the
  // direction vector (tx2, ty2), written as a "cs" text in the setters' style, and m its
  // string; a blank m gives the line's measured length, rounded to 1e-10 ("5", "1.4142135624").
  // Not when the line's points coincide or the vector is (0, 0). `at` goes to the dimension,
  // its line and its text (a style 1..10 keeps that style's colour).
  void A_Dim(double lx1, double ly1, double lx2, double ly2, double tx1, double ty1, double tx2,
             double ty2, const std::u16string& m) noexcept;
  void A_Dim(TJwwEntAttr at, double lx1, double ly1, double lx2, double ly2, double tx1, double ty1,
             double tx2, double ty2, const std::u16string& m) noexcept;
  // A dimension of the line (x1, y1)-(x2, y2) drawn beside it: A_Dim with the line moved by
  // offset to its left (seen from point 1 to point 2; a negative offset goes right), the text
  // at that line's midpoint along the line, reading left to right (or upwards), and m its
  // string (blank: the measured length of the line given).
  void A_DimOffset(double x1, double y1, double x2, double y2, double offset,
                   const std::u16string& m = u"") noexcept;
  void A_DimOffset(TJwwEntAttr at, double x1, double y1, double x2, double y2, double offset,
                   const std::u16string& m = u"") noexcept;
  // Solids take the solid colour (A_SCol) as Color and keep the line colour as att.Col; one
  // whose att.Col is 10 is drawn in Color. A solid of two corners; not when they coincide.
  void A_Solid2(double ax1, double ay1, double ax2, double ay2) noexcept;
  void A_Solid2(TJwwEntAttr at, double ax1, double ay1, double ax2, double ay2) noexcept;
  // A triangle; not when any two corners coincide.
  void A_Solid3(double ax1, double ay1, double ax2, double ay2, double ax3, double ay3) noexcept;
  void A_Solid3(TJwwEntAttr at, double ax1, double ay1, double ax2, double ay2, double ax3,
                double ay3) noexcept;
  // A quadrilateral; a repeated corner leaves the triangle of the other three (A_Solid3), or
  // nothing when opposite corners coincide.
  void A_Solid4(double ax1, double ay1, double ax2, double ay2, double ax3, double ay3, double ax4,
                double ay4) noexcept;
  void A_Solid4(TJwwEntAttr at, double ax1, double ay1, double ax2, double ay2, double ax3,
                double ay3, double ax4, double ay4) noexcept;
  // Round solids ("sc", "se", "so", "sg"): centre, radius ar (> 1e-10), flattening ah (not 0),
  // tilt aka, start and end angle asa, ada as an arc's. A_SolidC's code acod is 0, 5 (the
  // part cut off by the chord), 100 (the whole ellipse) or -1; A_SolidD's is 0 or 100.
  void A_SolidC(double ax, double ay, double ar, double ah, double aka, double asa, double ada,
                int32_t acod) noexcept;
  void A_SolidC(TJwwEntAttr at, double ax, double ay, double ar, double ah, double aka, double asa,
                double ada, int32_t acod) noexcept;
  void A_SolidD(double ax, double ay, double ar, double ah, double aka, double asa, double ada,
                int32_t acod) noexcept;
  void A_SolidD(TJwwEntAttr at, double ax, double ay, double ar, double ah, double aka, double asa,
                double ada, int32_t acod) noexcept;
  // Rings: as A_SolidC with an inner radius ari in place of the code, 1e-10 < ari < ar - 1e-10.
  void A_SolidO(double ax, double ay, double ar, double ah, double aka, double asa, double ada,
                double ari) noexcept;
  void A_SolidO(TJwwEntAttr at, double ax, double ay, double ar, double ah, double aka, double asa,
                double ada, double ari) noexcept;
  void A_SolidG(double ax, double ay, double ar, double ah, double aka, double asa, double ada,
                double ari) noexcept;
  void A_SolidG(TJwwEntAttr at, double ax, double ay, double ar, double ah, double aka, double asa,
                double ada, double ari) noexcept;

  // ---- Toolkit: counting, deleting, polylines, one entity, detailed results ----
  // (walking and replacing by kind: exchange/Toolkit.h)

  // Number of live entities: index entries of a kind 1..15 whose record exists.
  int32_t EntCount() const noexcept;
  // Removes the entity at index position index: its record leaves its list, its entry the
  // index, and the later records of its kind move up one; false when there is none. A
  // polyline that loses a segment is split where the gap opens (kt53::ReplaceEntity too):
  // the later part gets a new curve number, a part of one segment becomes a plain line, and
  // a closed polyline stays one open polyline.
  bool DeleteEnt(int32_t index) noexcept;
  // Removes, in one pass, every live entity whose index position pick accepts; the number
  // removed. Nothing changes if pick throws or memory runs out.
  int32_t DeleteEntIf(const std::function<bool(int32_t index)>& pick) noexcept;
  // Adds a polyline through pts (closed: back to the first point) as lines with a new curve
  // number, one above the largest CrvNo it knows; coinciding points add no segment. 0 when
  // nothing was added; kt53::PolylineOf (exchange/Toolkit.h) reads one back as points. It reads the
  // lines added since its last call (and all of them after a changing ForEachEntity), not the whole
  // list: a CrvNo written straight into an older record is seen only after such a walk.
  int32_t A_PLine(const std::vector<kt53::Point>& pts, bool closed) noexcept;
  int32_t A_PLine(TJwwEntAttr at, const std::vector<kt53::Point>& pts, bool closed) noexcept;
  // Sends the entity at index position index as S_EntAll does (a line as a plain line); false
  // when there is none there or it is a block placement, which is never sent.
  bool S_Ent(int32_t index) noexcept;
  bool S_Ent(int32_t index, const kt53::EntOverrides& o) noexcept;
  // S_EntAll and S_EntAllp with named overrides; false when Escape cut the walk short.
  bool S_EntAll(const kt53::EntOverrides& o) noexcept;
  bool S_EntAllp(const kt53::EntOverrides& o) noexcept;
  // The same, and left tells what the answer leaves out and why (kt53::LeftOut), so that a
  // tool can say so in its comment line.
  bool S_EntAll(const kt53::EntOverrides& o, kt53::LeftOut& left) noexcept;
  bool S_EntAllp(const kt53::EntOverrides& o, kt53::LeftOut& left) noexcept;
  // OpenTempFile that tells why reading failed and which encoding the file had, and for a file
  // without a mark what its code page could not decode (kt53::Undecoded).
  kt53::OpenResult OpenTempFileEx(const std::u16string& fn) noexcept;
  // Sets MojiCode as OpenTempFile(fn) would, from the file's byte-order mark alone: no line
  // is read and nothing else changes. For a tool whose answer needs only the host's encoding
  // (a file that cannot be read past its mark is the one case a whole read would tell apart).
  // True when the file could be opened and its first bytes read.
  bool OpenTempFileMojiCode(const std::u16string& fn) noexcept;
  // SaveTempFile in the encoding chosen; Auto is SaveTempFile(fn) itself.
  bool SaveTempFile(const std::u16string& fn, kt53::AnswerEncoding enc) noexcept;
  // OpenTempFileEx on a host file's bytes held in memory (a tool's test needs no file): the
  // same reading, encodings, MojiCode and state. The status is Ok, InvalidUtf8 or OutOfMemory.
  kt53::OpenResult OpenTempBytes(std::string_view bytes) noexcept;
  // The bytes SaveTempFile(fn, enc) would write, nothing saved; empty where the save would
  // fail (the buffer lost a line, or memory ran out), as no answer is ever empty.
  std::string AnswerBytes(kt53::AnswerEncoding enc = kt53::AnswerEncoding::Auto) const noexcept;

  // ---- Public state (defaults: kt53::Defaults; the constructor runs DataInit) ----

  bool MojiCode = false;  // the last file read began with the UTF-8 mark

  double Jikukaku = 0.0;     // axis angle ("hk")
  std::u16string ZumenFile;  // the host's drawing file ("file=")
  std::array<double, 16> LGrpScale = kt53::Defaults::kLGrpScale;   // groups 0..15 ("hs")
  double ZumenXsize = kt53::Defaults::kZumenXsize;                 // sheet width ("hzs")
  double ZumenYsize = kt53::Defaults::kZumenYsize;                 // sheet height
  std::array<TJwwMojisyu, 11> Mojisyu = kt53::Defaults::kMojisyu;  // styles 1..10 (slot 0 unused)
  std::array<int32_t, 357> RGB{};  // "hrgb" values, entries 1..356; DataInit keeps them
  bool Zusun = false;              // "bz" read: whole-drawing output starts with "bz"
  double AreaX1 = 0.0, AreaY1 = 0.0, AreaX2 = 0.0, AreaY2 = 0.0;  // "hn" rectangle

  // The drawing's current attributes: the first line of each kind the host wrote.
  int32_t CurLGrp = kt53::Defaults::kLGrp;
  int32_t CurLay = kt53::Defaults::kLay;
  int32_t CurCol = kt53::Defaults::kCol;
  int32_t CurLtp = kt53::Defaults::kLtp;
  int32_t CurWid = kt53::Defaults::kWid;
  int32_t CurMjs = kt53::Defaults::kMjs;
  double CurMjsW = kt53::Defaults::kMjsW;
  double CurMjsH = kt53::Defaults::kMjsH;
  double CurMjsD = kt53::Defaults::kMjsD;
  int32_t CurMjsC = kt53::Defaults::kMjsC;
  std::u16string CurFont;  // empty until a font line is read

  std::vector<TJwwIndPoint> IPoints;     // numbered points 1..99 (DataInit: length 100)
  int32_t IPointN = 0;                   // number of point lines stored
  bool WidF = false;                     // a line-width line has been read
  std::vector<int32_t> LGrpStat;         // status of layer groups 0..15 (DataInit: 16)
  std::vector<std::u16string> LGrpName;  // names of layer groups 0..15
  std::vector<int32_t> LayStat;          // status of layers, index group*16 + layer (256)
  std::vector<std::u16string> LayName;   // names of layers, same index

  int32_t EntN = 0;              // entities in the index
  std::vector<TJwwEntNo> EntNo;  // every entity in the order it was added
  int32_t EntLineN = 0;
  std::vector<TJwwEntLine> EntLine;
  TJwwEntLine EntSunLine = kt53::Defaults::kEntSunLine;  // the dimension line read last
  int32_t EntCircN = 0;
  std::vector<TJwwEntCircle> EntCirc;
  int32_t EntArcN = 0;
  std::vector<TJwwEntArc> EntArc;
  int32_t EntTextN = 0;
  std::vector<TJwwEntText> EntText;
  int32_t EntPntN = 0;
  std::vector<TJwwEntPnt> EntPnt;
  int32_t EntMarkN = 0;
  std::vector<TJwwEntMark> EntMark;
  int32_t EntDimN = 0;
  std::vector<TJwwEntDim> EntDim;
  int32_t EntBlkN = 0;
  std::vector<TJwwEntBlk> EntBlk;
  int32_t EntSld2N = 0;
  std::vector<TJwwEntSld2> EntSld2;
  int32_t EntSld3N = 0;
  std::vector<TJwwEntSld3> EntSld3;
  int32_t EntSld4N = 0;
  std::vector<TJwwEntSld4> EntSld4;
  int32_t EntSldCN = 0;
  std::vector<TJwwEntSldC> EntSldC;
  int32_t EntSldEN = 0;
  std::vector<TJwwEntSldC> EntSldE;
  int32_t EntSldON = 0;
  std::vector<TJwwEntSldD> EntSldO;
  int32_t EntSldGN = 0;
  std::vector<TJwwEntSldD> EntSldG;

  int32_t t_MemN = 0;                 // buffered lines
  std::vector<std::u16string> t_Mem;  // the lines, positions 0..t_MemN-1

  int32_t t_PLineN = 0;  // segments in the polyline buffer
  std::vector<TJwwPLine> t_PLine;

  int32_t aCol = 0;   // display colour of the colour last set by A_Col, A_Mjs or A_PCol
  int32_t aSCol = 0;  // display colour of the solid colour last set by A_SCol/A_SColRGB

 private:
  friend struct TJGdataTestAccess;
  friend struct kt53::detail::BufferMark;
  friend struct kt53::detail::CurveNumbers;
  friend struct kt53::detail::EntityBatches;
  friend struct kt53::detail::AnswerReading;

  // The command buffer lost a line when memory ran out: SaveTempFile refuses to write such
  // an answer until StopJwwGaibu or DataInit starts a fresh buffer.
  bool t_MemLost = false;
  // The file being read lost a line: OpenTempFile reads no further and fails.
  bool r_LineLost = false;
  // Set by kt53::TakeHostTables: the file read is an answer, read as the host reads it, so
  // the lines only the host writes (its tables, names, numbered points, blocks) change nothing.
  bool r_AsAnswer = false;
  // Set while kt53::detail::OpenInBatches reads: entities are handed over and dropped.
  kt53::detail::EntityBatches* r_Batches = nullptr;

  int32_t GetColNo(int32_t a) const;  // extended colour number -> internal
  int32_t GetLtpNo(int32_t a) const;  // extended line-type number -> internal

  // Interprets one line of the exchange file.
  void ReadTempLine(std::u16string_view line);
  // OpenTempFileEx's reading of a file opened as a regular file, or of bytes in memory.
  kt53::OpenResult OpenTempInput(kt53::InputFile& file) noexcept;
  // Reads every line of the opened exchange file (ReadPipeline.cpp); false when it cannot be read.
  // Stops at the first lost line (r_LineLost); out of memory may throw.
  bool ReadTempFile(kt53::InputFile& file, kt53::detail::FileLines& info);
  // The line reader of ReadTempLine, working on this object (TempLineReader.h, TempLineReader.cpp).
  struct TempLineReader;
  // The text style of a new text, read or built: cc, cn, sizes and colour from the pen
  // state, where a style of Mojisyu brings its own sizes and colour (Builders.cpp).
  void SetTextStyle(TJwwEntText& t) const;

  // The whole-drawing output of a line within a curve (S_EntAllp), and of any entity of
  // kind yn at position no of its list; a block placement is passed over (EntAll.cpp). Both
  // tell whether the entity went out, or why not.
  kt53::detail::SentAs S_EntLinep(int32_t n, int32_t k, int32_t& cur, const kt53::EntOverrides& o);
  kt53::detail::SentAs S_EntOne(int32_t yn, int32_t no, const kt53::EntOverrides& o);
  // Last step of both walks: after an abort the buffer is emptied and every change flag set.
  void S_EntAllEnd(bool aborted);

  // Pen state shared by the reader, the attribute commands and the setters.
  bool w_FlgLGrp = true;
  bool w_FlgLay = true;
  bool w_FlgCol = true;
  bool w_FlgLtp = true;
  bool w_FlgWid = true;
  bool w_FlgMjs = true;
  bool w_FlgMbs = true;
  bool w_FlgFont = true;
  bool w_FlgPCol = true;
  bool w_FlgSCol = true;
  int32_t w_IPNo = 0;
  int32_t w_LGrp = kt53::Defaults::kLGrp;
  int32_t w_Lay = kt53::Defaults::kLay;
  int32_t w_Col = kt53::Defaults::kCol;
  int32_t w_Ltp = kt53::Defaults::kLtp;
  int32_t w_Wid = kt53::Defaults::kWid;
  int32_t w_Mjs = kt53::Defaults::kMjs;
  double w_MjsW = kt53::Defaults::kMjsW;
  double w_MjsH = kt53::Defaults::kMjsH;
  double w_MjsD = kt53::Defaults::kMjsD;
  int32_t w_MjsC = kt53::Defaults::kMjsC;
  int32_t w_Mbs = 0;
  std::u16string w_Font{kt53::Defaults::kFont};
  int32_t w_Attr = 0;
  int32_t w_CrvNo = 0;
  bool w_CrvFl = false;
  bool w_DimFl = false;
  int32_t w_PtCol = kt53::Defaults::kPtCol;
  int32_t w_SlCol = 0;

  // The polyline numbers that A_PLine and the edits hand out: the largest CrvNo found in
  // EntLine[0, k_CrvSeen), so that a new number looks only at the lines added since.
  int32_t k_CrvTop = 0;
  int32_t k_CrvSeen = 0;
};
