#pragma once
// The few graphic types the forms speak: a window handle, a point, a
// rectangle (left, top, width, height) and an icon. Each system gives them
// its own: Qt's own types on Linux, where the forms are Qt widgets, and
// small plain ones over the Win32 handles on Windows. Both offer the same
// few members, so code above the framework compiles for either.
#if defined(_WIN32)
#include <cstdint>
#include <memory>

struct HWND__;
struct HICON__;

namespace vcl {

using HWND = HWND__*;

struct TPoint {
  constexpr TPoint() = default;
  constexpr TPoint(int X, int Y) : FX(X), FY(Y) {}
  constexpr int x() const { return FX; }
  constexpr int y() const { return FY; }
  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;

 private:
  int FX = 0, FY = 0;
};

struct TRect {
  constexpr TRect() = default;
  constexpr TRect(int Left, int Top, int Width, int Height)
      : FLeft(Left), FTop(Top), FWidth(Width), FHeight(Height) {}
  constexpr int x() const { return FLeft; }
  constexpr int y() const { return FTop; }
  constexpr int width() const { return FWidth; }
  constexpr int height() const { return FHeight; }
  constexpr TPoint topLeft() const { return {FLeft, FTop}; }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;

 private:
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
};

// An icon: shared, so copies are cheap; the last copy destroys the handle.
class TIcon {
 public:
  TIcon() = default;
  // Takes Handle; Owned says whether it is destroyed with the last copy.
  explicit TIcon(HICON__* Handle, bool Owned = true);
  bool isNull() const { return !FHandle; }
  // Tells icons apart, as Qt's icons do.
  long long cacheKey() const { return static_cast<long long>(reinterpret_cast<std::uintptr_t>(FHandle.get())); }
  HICON__* Handle() const { return FHandle.get(); }

 private:
  std::shared_ptr<HICON__> FHandle;
};

}  // namespace vcl
#else
#include <QIcon>
#include <QPoint>
#include <QRect>

class QWidget;

namespace vcl {

using HWND = QWidget*;
using TPoint = QPoint;
using TRect = QRect;
using TIcon = QIcon;

}  // namespace vcl
#endif
