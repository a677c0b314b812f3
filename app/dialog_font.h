// The font of the program's windows: an 8-point sans at 96 DPI (10 pixels),
// the size the dialog templates were made for.  Japanese text takes a
// proportional Gothic (IPAPGothic) rather than whatever fixed-width face the
// system would fall back to.
#pragma once

#include <QFont>

inline QFont DialogFont() {
  QFont font("Liberation Sans");
  font.setFamilies({"Liberation Sans", "IPAPGothic"});
  font.setPixelSize(10);
  font.setStyleHint(QFont::SansSerif);
  return font;
}
