#pragma once
// The stunnel 5 configuration with the meaning of the 3.x command line.
#include <string>

#include "launcher/Request.h"

namespace launcher {

// How the server is checked.
enum class TTrust {
  None,   // -v 0: not at all
  Chain,  // its chain against CaFile, its name against the host
  Pin,    // exactly the certificate in CaFile, its name not checked
};

struct TPlan {
  TRequest Request;
  TTrust Trust = TTrust::Chain;
  std::string CaFile;  // as stunnel is to read it
};

// Globals: the lines of the global section that the system's stunnel takes
// (stunnel for Windows knows no foreground, pid or syslog).
std::string ConfigText(const TPlan& Plan, const std::string& Globals);

}  // namespace launcher
