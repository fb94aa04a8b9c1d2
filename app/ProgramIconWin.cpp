#include <windows.h>

#include "app/ProgramIcon.h"

// The icon is the program's resource 1, in the size the system draws small
// icons in (the tray's and the caption's).
vcl::TIcon ProgramIcon() {
  auto* icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                             LR_DEFAULTCOLOR));
  return vcl::TIcon(icon);
}
