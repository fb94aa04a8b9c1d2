#pragma once
// The program the desktop associates with a file: the freedesktop default
// application for the file's type, through GIO (Association.cpp), or the
// shell's association, through FindExecutableW (WinAssociation.cpp).
#include <string>

namespace platform::process {

// Answers a value above 32 with Program set to the program's path; 2
// (SE_ERR_FNF) when File does not exist, 31 (SE_ERR_NOASSOC) when nothing
// runnable is associated with its type, with Error set to the system's code
// that says why (ENOENT, ENOEXEC; on Windows ERROR_FILE_NOT_FOUND,
// ERROR_NO_ASSOCIATION).
int FindAssociatedProgram(const std::string& File, std::string& Program, int& Error);

}  // namespace platform::process
