#include "app/SettingsNotice.h"

#include "ini/ini.h"
#include "platform/vcl/Application.h"

const char* const kReadOnlyNotice =
    "Vantrel.ini can only be read here: changes to the settings will not be saved.";
const char* const kUnopenedNotice =
    "Vantrel.ini cannot be opened here (another program may hold it, or the folder may be "
    "read-only): the panel shows the default settings, and changes to them will not be saved.";

void NoticeSettingsFile(vcl::HWND Owner, std::uint8_t OpenStatus) {
  if (IniReadOnly())
    Application->ShowNotice(Owner, kReadOnlyNotice, "ReadOnlyNotice");
  else if (OpenStatus != 0)
    Application->ShowNotice(Owner, kUnopenedNotice, "UnopenedNotice");
}
