#pragma once
// The program keeps its texts as Windows-1250 bytes; Qt speaks UTF-16.
// These two are the only crossing between them.
#include <QString>
#include <string>

namespace platform {

// Every byte has a character, so ToWin1250 gives back the very bytes; the
// five codes Windows-1250 leaves unassigned (0x81 0x83 0x88 0x90 0x98) come
// out as the C1 controls U+0081 and so on.
QString FromWin1250(const std::string& bytes);

// A character Windows-1250 cannot hold becomes "?".
std::string ToWin1250(const QString& text);

}  // namespace platform
