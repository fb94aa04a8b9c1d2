#pragma once
// A start the tunnel program refuses: the line it prints on stderr before it
// ends with status 2, without starting stunnel.
#include <string>

namespace launcher {

// The program's name as its messages start it: "stunnel-3.8.exe: ...".
inline constexpr const char* kProgramName = "stunnel-3.8.exe";

struct TRefusal {
  std::string Message;
};

[[noreturn]] inline void Refuse(std::string Message) { throw TRefusal{std::move(Message)}; }

}  // namespace launcher
