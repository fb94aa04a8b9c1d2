#include <windows.h>

#include "platform/text/Win1250.h"

namespace platform {
namespace {

constexpr UINT kCodePage = 1250;

}  // namespace

std::wstring WideFromWin1250(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  // Every byte is one character of this code page, so the size is known.
  std::wstring text(bytes.size(), L'\0');
  const int n = MultiByteToWideChar(kCodePage, 0, bytes.data(), size, text.data(), size);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

std::string Win1250FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // No best fit: a letter the code page lacks becomes "?", never a look-alike.
  const int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr,
                                    0, "?", nullptr);
  if (n <= 0) return {};
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, text.data(), size, bytes.data(), n, "?",
                      nullptr);
  return bytes;
}

// wchar_t is UTF-16 on Windows, so the two spellings of a text share their units.
std::u16string Utf16FromWin1250(std::string_view bytes) {
  const std::wstring text = WideFromWin1250(bytes);
  return std::u16string(text.begin(), text.end());
}

std::string Win1250FromUtf16(std::u16string_view text) {
  return Win1250FromWide(std::wstring(text.begin(), text.end()));
}

}  // namespace platform
