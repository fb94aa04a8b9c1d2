#pragma once
// The program keeps its texts as Windows-1250 bytes; the user interface
// speaks UTF-16 (Qt on Linux, the wide Win32 API on Windows). These are the
// only crossings between them: on Linux through the code page's table
// (Win1250.cpp), on Windows through the system's own code page 1250
// (Win1250Win.cpp). Both give the same answers.
#include <string>
#include <string_view>
#ifndef _WIN32
#include <QString>
#endif

namespace platform {

// Every byte has a character, so Win1250FromUtf16 gives back the very bytes;
// the five codes Windows-1250 leaves unassigned (0x81 0x83 0x88 0x90 0x98)
// come out as the C1 controls U+0081 and so on.
std::u16string Utf16FromWin1250(std::string_view bytes);

// A character Windows-1250 cannot hold becomes "?" (no look-alike letter).
std::string Win1250FromUtf16(std::u16string_view text);

#ifdef _WIN32
// The same for the wide API's texts.
std::wstring WideFromWin1250(std::string_view bytes);
std::string Win1250FromWide(std::wstring_view text);
#else
// The same for Qt's texts.
QString FromWin1250(const std::string& bytes);
std::string ToWin1250(const QString& text);
#endif

}  // namespace platform
