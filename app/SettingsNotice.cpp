#include "app/SettingsNotice.h"

#include "ini/ini.h"
#include "platform/vcl/Application.h"

const char* const kReadOnlyNotice =
    "Vantrel.ini can only be read here: changes to the settings will not be saved.";

void NoticeReadOnlySettings(vcl::HWND Owner) {
  if (IniReadOnly()) Application->ShowNotice(Owner, kReadOnlyNotice, "ReadOnlyNotice");
}
