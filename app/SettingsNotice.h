#pragma once
// The notices that what the user changes will not be kept: the settings file
// may only be read, or could not be opened at all. They do not hold up the
// start: the panel and the autostart go on while one stands.
#include <cstdint>

#include "platform/vcl/Graphics.h"

extern const char* const kReadOnlyNotice;
extern const char* const kUnopenedNotice;

// Shows the notice that fits, owned by the form's window: the engine opened
// the settings file for reading only, or the open gave OpenStatus (not 0).
void NoticeSettingsFile(vcl::HWND Owner, std::uint8_t OpenStatus);
