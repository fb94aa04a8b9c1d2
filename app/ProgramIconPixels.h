#pragma once
// The program's drawings as pixels, made at build time from app/vantrelix.png
// and app/icons/vantrelix-N.png: the 16 x 16 padlock first, then one drawing
// for each of LargerIconSizes.
#include <array>
#include <cstdint>

struct TIconPixels {
  int Size;                     // Size x Size pixels
  const std::uint32_t* Argb;    // row by row, 0xAARRGGBB, not premultiplied
};

extern const std::array<TIconPixels, 5> ProgramIconPixels;
