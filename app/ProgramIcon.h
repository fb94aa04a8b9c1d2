#pragma once
// The program's picture: the 16 x 16 padlock, together with its larger
// drawings, so a panel that shows icons at 22 or 24 pixels gets a picture
// made for that size rather than the 16 x 16 one scaled up.
#include <array>

#include "platform/vcl/Graphics.h"

// The sizes of the larger drawings, beside the 16 x 16 picture.
inline constexpr std::array<int, 4> LargerIconSizes{22, 24, 32, 48};

vcl::TIcon ProgramIcon();
