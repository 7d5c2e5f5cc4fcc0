// The conversion of a GIF or BMP cover to PNG with Qt's image readers, in a
// module of its own (libpindrel_cover_png.so): pindrel-parse, which starts
// once per page in scripts, loads Qt's GUI library only when a cover needs
// it (tag_cover.cpp loads this module then).
//
//   pindrel_cover_to_png(gif, size, "GIF", &append, &png) == 1, png holds the PNG
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstddef>

extern "C" __attribute__((visibility("default"))) int pindrel_cover_to_png(
    const char* bytes, std::size_t size, const char* format, void (*take)(void* into, const char* png, std::size_t size),
    void* into) {
  QImage image;
  if (!image.loadFromData(QByteArray::fromRawData(bytes, static_cast<qsizetype>(size)), format)) return 0;
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return 0;
  take(into, png.constData(), static_cast<std::size_t>(png.size()));
  return 1;
}
