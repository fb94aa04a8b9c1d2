#pragma once
// The whole run: the command line in, stunnel started (or the dry run
// printed) or a refusal on stderr.
#include <string>
#include <vector>

namespace launcher {

// Args without the program's own name; answers the exit status.
int Launch(const std::vector<std::string>& Args);

}  // namespace launcher
