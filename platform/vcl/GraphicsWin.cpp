#include "platform/vcl/Graphics.h"

#include <windows.h>

namespace vcl {

TIcon::TIcon(HICON__* Handle, bool Owned)
    : FHandle(Handle, [Owned](HICON__* Icon) {
        if (Owned && Icon) DestroyIcon(Icon);
      }) {
  if (!Handle) FHandle.reset();
}

}  // namespace vcl
