// The page's own files (app/view/page/), built into kt53-view by cmake/EmbedText.cmake so
// that the program needs nothing beside it.
#pragma once

namespace kt53::view::files {

extern const char kTemplate[];  // page.html: the markup, with <!--name--> where parts go
extern const char kStyle[];     // page.css
extern const char kModel[];     // model.js: unpacking, the model, pointing, address
extern const char kDrawing[];   // view.js: the canvas, the switches, the pointer

}  // namespace kt53::view::files
