#pragma once
// What the Win32 side of the framework shares inside itself: texts, fonts,
// the window class of the forms and containers, and the way a control's
// window finds its wrapper.
#include <windows.h>

#include <string>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl::win {

std::string WindowText(HWND Window);
void SetWindowText(HWND Window, const std::string& Text);

// The form font ("MS Sans Serif", 11 pixels, or the nearest face the system
// has), its bold face, and the small one ("Terminal", 8 pixels, bold).
HFONT FormFont();
HFONT BoldFont();
HFONT SmallFont();

// The window class of forms, group boxes and panels: a container that passes
// its controls' notifications on to their wrappers.
const wchar_t* ContainerClass();
// The registered name of forms: a test driver finds the panel by it.
inline constexpr wchar_t kFormClass[] = L"VantrelixForm";

// A child control of the system's class, in the form font, registered with
// its wrapper (which may be null: a container's own decoration).
HWND MakeControl(const wchar_t* Class, const std::string& Text, DWORD Style, DWORD ExStyle,
                 HWND Parent, TRect Bounds);
void AttachControl(HWND Window, TControl* Control);
TControl* ControlOf(HWND Window);

// The keyboard focus came to Control: the form's previous control hears
// Exited and Control hears Entered, as the focus moves between controls.
void FocusCame(TControl* Control);
// Control goes: no form remembers it any longer.
void Forget(TControl* Control);

// The top-level window the message loop gives dialog keys (Tab, Enter) to.
HWND ActiveForm();

// Runs a handler of the program's from a window procedure: a failure never
// unwinds through the system's code; the application shows it.
template <class F>
void Guarded(F&& Handler) noexcept;

}  // namespace vcl::win

#include "platform/vcl/Application.h"

template <class F>
void vcl::win::Guarded(F&& Handler) noexcept {
  try {
    Handler();
  } catch (...) {
    if (Application) Application->HandleException(std::current_exception());
  }
}
