// The format of the pictures the build draws (resources/Glyphs.cmake): two 16-bit
// numbers in the machine's byte order, the width and the height, then the pixels
// as premultiplied ARGB exactly as they are in memory, so that reading them
// decodes nothing. Its one writer and its one reader, on Qt's image alone:
// packaging/render_icon.cpp writes it, kit/Glyphs.cpp reads it, and the bench's
// look floor reads it without the program's libraries.
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstring>

// The bytes of `image` (converted to premultiplied ARGB when it is not).
inline QByteArray Drawn_Pixels_Bytes(const QImage &picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const quint16 head[2] = {quint16(image.width()), quint16(image.height())};
    QByteArray bytes(reinterpret_cast<const char *>(head), sizeof head);
    bytes.append(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    return bytes;
}

// The picture in `bytes`, or a null image when they are not one.
inline QImage Drawn_Pixels_Image(const QByteArray &bytes) {
    quint16 head[2] = {};
    if (bytes.size() < qsizetype(sizeof head)) return {};
    std::memcpy(head, bytes.constData(), sizeof head);
    QImage image(head[0], head[1], QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.sizeInBytes() != bytes.size() - qsizetype(sizeof head)) return {};
    std::memcpy(image.bits(), bytes.constData() + sizeof head, size_t(image.sizeInBytes()));
    return image;
}
