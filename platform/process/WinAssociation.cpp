// The shell's association on Windows.
// Process.h comes before windows.h: its constants carry the names that
// windows.h then defines as macros of the same values.
#include "platform/process/Process.h"
#include <windows.h>
#include <shellapi.h>

#include <cstdint>

#include "platform/process/Association.h"
#include "platform/text/Win1250.h"

namespace platform::process {

int FindAssociatedProgram(const std::string& File, std::string& Program, int& Error) {
  wchar_t found[MAX_PATH] = {};
  const std::wstring file = WideFromWin1250(File);
  const auto answer = static_cast<int>(
      reinterpret_cast<std::intptr_t>(FindExecutableW(file.c_str(), nullptr, found)));
  if (answer > SE_ERR_MAX) {
    Program = Win1250FromWide(found);
    return answer;
  }
  Error = answer == SE_ERR_FNF ? ERROR_FILE_NOT_FOUND : ERROR_NO_ASSOCIATION;
  return answer == SE_ERR_FNF ? SE_ERR_FNF : SE_ERR_NOASSOC;
}

}  // namespace platform::process
