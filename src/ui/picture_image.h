#pragma once
// What the windows draw for a package's picture: the pixels the program's picture decoder
// produced (the same decoder that checked the picture when the library was read).
#include <QImage>

#include "packages/stadium_entry.h"

namespace tw {

// A null image when there is no picture, its package file no longer holds it, or it does not
// decode.
QImage toQImage(const PictureRef& picture);

}  // namespace tw
