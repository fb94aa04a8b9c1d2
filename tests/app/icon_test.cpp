// The program's picture: the About box keeps the 16 x 16 padlock, and the
// icon offers a drawing made for each size a panel asks for, not a scaled copy.
#include <QColorSpace>
#include <QImage>
#include <QLabel>
#include <QString>

#include "PanelFixture.h"
#include "app/ProgramIcon.h"
#include "app/Unit2.h"

namespace {

// The drawing as its PNG file in the source tree holds it.
QString DrawingOf(int Size) {
  return Size == 16 ? QStringLiteral(VANTRELIX_APP_DIR "/vantrelix.png")
                    : QStringLiteral(VANTRELIX_APP_DIR "/icons/vantrelix-%1.png").arg(Size);
}

// Qt keeps pixmaps premultiplied; comparing in that format loses nothing.
// Only the pixels count: the 16 x 16 PNG names a colour space, the pixels
// built into the program name none, and nothing converts an icon by it.
QImage Pixels(const QImage& Image) {
  QImage pixels = Image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  pixels.setColorSpace(QColorSpace());
  return pixels;
}

const int IconSizes[] = {16, 22, 24, 32, 48};

}  // namespace

TEST(ProgramIconTest, EverySizeIsItsOwnDrawing) {
  const QIcon icon = ProgramIcon();
  for (int size : IconSizes) {
    SCOPED_TRACE(size);
    const QImage drawing(DrawingOf(size));
    ASSERT_EQ(drawing.size(), QSize(size, size));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    EXPECT_EQ(Pixels(icon.pixmap(QSize(size, size)).toImage()), Pixels(drawing));
  }
}

TEST(ProgramIconTest, ASizeBetweenDrawingsComesFromTheNextLargerOne) {
  // 20 pixels: the 22 drawing made smaller, not the 16 one blown up.
  const QImage shown = Pixels(ProgramIcon().pixmap(QSize(20, 20)).toImage());
  ASSERT_EQ(shown.size(), QSize(20, 20));
  const QImage fromLarger = Pixels(
      QPixmap(DrawingOf(22)).scaled(20, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).toImage());
  EXPECT_EQ(shown, fromLarger);
}

TEST_F(PanelTest, TheAboutBoxPictureStaysTheSixteenPixelPadlock) {
  TAboutBox box(nullptr);
  const QPixmap pixmap = static_cast<QLabel*>(box.ProgramIcon.Widget())->pixmap();
  EXPECT_EQ(pixmap.size(), QSize(16, 16));
  EXPECT_EQ(Pixels(pixmap.toImage()), Pixels(QImage(DrawingOf(16))));
}

TEST_F(PanelTest, TrayIconAndWindowIconOfferEverySize) {
  for (const QIcon& icon : {Form1->WinTaskbar1->Icon(), Form1->Handle()->windowIcon()}) {
    for (int size : IconSizes) {
      SCOPED_TRACE(size);
      EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    }
  }
}
