#pragma once
// Conversion of a text to a signed 32-bit whole number, for counts kept in
// the settings file.
#include <cstdint>
#include <stdexcept>
#include <string>

// The raised conversion failure; its message names the text that would not convert.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Leading blanks, then either decimal digits with an optional "+" or "-"
// before them, or "$" and hexadecimal digits (either letter case) whose value
// fits in 32 bits ("$FFFFFFFF" is -1). Anything else, a trailing blank or an
// empty text among them, and a decimal number outside the signed 32-bit
// range, raise EConvertError "'S' is not a valid integer value".
std::int32_t StrToInt(const std::string& S);
