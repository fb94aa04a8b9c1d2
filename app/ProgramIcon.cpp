#include "app/ProgramIcon.h"

#include <QImage>
#include <QPixmap>

#include "app/ProgramIconPixels.h"

namespace {

static_assert(ProgramIconPixels.size() == LargerIconSizes.size() + 1);

// The drawing's pixels are copied once, into the pixmap.
QPixmap Drawing(const TIconPixels& Pixels) {
  const QImage image(reinterpret_cast<const uchar*>(Pixels.Argb), Pixels.Size, Pixels.Size,
                     Pixels.Size * 4, QImage::Format_ARGB32);
  return QPixmap::fromImage(image);
}

}  // namespace

vcl::TIcon ProgramIcon() {
  QIcon icon;
  for (const TIconPixels& pixels : ProgramIconPixels) icon.addPixmap(Drawing(pixels));
  return icon;
}
