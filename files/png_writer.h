// PNG files of the diagram images, written without Qt's image plugins
// (looking them up costs a program that writes two small files more than
// the encoding itself).
#pragma once

#include <QImage>
#include <string>

namespace fg {

// The PNG file of a 32-bit RGB image: 8 bits per channel, no alpha; the
// colours in a palette when there are at most 256 of them (the diagrams use
// three), else as RGB triples. Decoded, every pixel has the colour it has in
// `image`.
std::string EncodePng(const QImage& image);

}  // namespace fg
