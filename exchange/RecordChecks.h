// Whether every real of a stored record is finite. The whole-drawing output sends no record
// that holds another value, nor its attribute lines: the host would read it as 0.
#pragma once

#include "exchange/Geometry.h"
#include "exchange/JwwGaibu.h"

namespace kt53 {

inline bool Finite(const TJwwEntLine& r) {
  return kt53_detail::AllFinite({r.x1, r.y1, r.x2, r.y2});
}
inline bool Finite(const TJwwEntCircle& r) { return kt53_detail::AllFinite({r.cx, r.cy, r.cr}); }
inline bool Finite(const TJwwEntArc& r) {
  return kt53_detail::AllFinite({r.cx, r.cy, r.cr, r.sa, r.ea, r.he, r.ka});
}
inline bool Finite(const TJwwEntText& r) {
  return kt53_detail::AllFinite({r.mw, r.mh, r.md, r.x1, r.y1, r.x2, r.y2});
}
inline bool Finite(const TJwwEntPnt& r) { return kt53_detail::AllFinite({r.px, r.py}); }
inline bool Finite(const TJwwEntMark& r) {
  return kt53_detail::AllFinite({r.px, r.py, r.bai, r.ang});
}
inline bool Finite(const TJwwEntDim& r) { return Finite(r.lin) && Finite(r.txt); }
inline bool Finite(const TJwwEntBlk& r) { return kt53_detail::AllFinite({r.px, r.py}); }
inline bool Finite(const TJwwEntSld2& r) {
  return kt53_detail::AllFinite({r.x1, r.y1, r.x2, r.y2});
}
inline bool Finite(const TJwwEntSld3& r) {
  return kt53_detail::AllFinite({r.x1, r.y1, r.x2, r.y2, r.x3, r.y3});
}
inline bool Finite(const TJwwEntSld4& r) {
  return kt53_detail::AllFinite({r.x1, r.y1, r.x2, r.y2, r.x3, r.y3, r.x4, r.y4});
}
inline bool Finite(const TJwwEntSldC& r) {
  return kt53_detail::AllFinite({r.cx, r.cy, r.cr, r.he, r.ka, r.sa, r.da});
}
inline bool Finite(const TJwwEntSldD& r) {
  return kt53_detail::AllFinite({r.cx, r.cy, r.cr, r.he, r.ka, r.sa, r.da, r.ri});
}

}  // namespace kt53
