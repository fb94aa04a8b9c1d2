#include "platform/vcl/SysUtils.h"

#include <optional>

namespace {

std::optional<int> DigitValue(char C, int Base) {
  int value;
  if (C >= '0' && C <= '9') value = C - '0';
  else if (C >= 'a' && C <= 'f') value = C - 'a' + 10;
  else if (C >= 'A' && C <= 'F') value = C - 'A' + 10;
  else return std::nullopt;
  if (value >= Base) return std::nullopt;
  return value;
}

// The digits from Pos to the end in Base; nullopt when there are none, when
// any byte is no digit, or when the value passes Limit.
std::optional<std::uint64_t> Digits(const std::string& S, size_t Pos, int Base, std::uint64_t Limit) {
  if (Pos >= S.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; Pos < S.size(); ++Pos) {
    const std::optional<int> digit = DigitValue(S[Pos], Base);
    if (!digit) return std::nullopt;
    value = value * Base + static_cast<std::uint64_t>(*digit);
    if (value > Limit) return std::nullopt;  // also keeps the next step from overflowing
  }
  return value;
}

std::optional<std::int32_t> Convert(const std::string& S) {
  size_t pos = S.find_first_not_of(' ');
  if (pos == std::string::npos) return std::nullopt;
  if (S[pos] == '$') {
    const auto value = Digits(S, pos + 1, 16, UINT32_MAX);
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
  }
  const bool negative = S[pos] == '-';
  if (negative || S[pos] == '+') ++pos;
  const std::uint64_t limit = negative ? std::uint64_t{INT32_MAX} + 1 : std::uint64_t{INT32_MAX};
  const auto value = Digits(S, pos, 10, limit);
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(*value)
                                            : static_cast<std::int64_t>(*value));
}

}  // namespace

std::int32_t StrToInt(const std::string& S) {
  if (const std::optional<std::int32_t> value = Convert(S)) return *value;
  throw EConvertError("'" + S + "' is not a valid integer value");
}
