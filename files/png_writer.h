// PNG files of QImages, written without Qt's image plugins (looking them up
// costs a program that writes two small files more than the encoding
// itself): the Qt-free encoder of png_encoder.h over the image's bits.
#pragma once

#include <QImage>
#include <string>

#include "png_encoder.h"

namespace fg {

// The PNG file of the image as EncodePng makes it of its pixels; an image
// not in a 32-bit RGB format is converted to Format_RGB32 first.
std::string EncodePng(const QImage& image);

}  // namespace fg
