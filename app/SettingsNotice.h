#pragma once
// The notice that the settings file may only be read, so that nothing the
// user changes will be kept. It does not hold up the start: the panel and the
// autostart go on while it stands.
#include "platform/vcl/Graphics.h"

extern const char* const kReadOnlyNotice;

// Shows the notice, owned by the form's window, when the engine opened the
// settings file for reading only.
void NoticeReadOnlySettings(vcl::HWND Owner);
