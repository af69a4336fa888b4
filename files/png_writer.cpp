/*
 * Hands a QImage's pixels to the Qt-free encoder, converting other formats to RGB32 first.
 */
#include "png_writer.h"

namespace fg {

std::string EncodePng(const QImage& image) {
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return EncodePng(PixelRows{});
    // QImage gives the row length in bytes, while Stride counts pixels of four bytes.
    return EncodePng(PixelRows{reinterpret_cast<const std::uint32_t*>(rgb.constBits()),
                               std::ptrdiff_t(rgb.bytesPerLine() / 4), rgb.width(), rgb.height()});
}

}  // namespace fg
