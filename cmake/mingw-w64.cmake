# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix
# thread flavour: the win32 one has no std::mutex). Programs link statically,
# so they need no libstdc++ or winpthread DLL beside them; the tests run
# through Wine, in the build folder's own Wine prefix (tools/wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VANTRELIX_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VANTRELIX_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTRELIX_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTRELIX_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VANTRELIX_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
