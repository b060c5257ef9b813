# Cross-compiles quarn.spi for 32-bit Windows with mingw-w64's posix thread
# variant (the win32 variant has no std::mutex, which GoogleTest needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test executables are Windows programs: ctest starts them through the 32-bit
# Wine loader, named outright. Beside wine64 that loader makes a 64-bit
# prefix and runs its programs there, as 64-bit Windows runs a 32-bit
# viewer; such a prefix takes the 64-bit server only.
set(QUARN_WINE_LOADER /usr/lib/wine/wine)
set(QUARN_WINESERVER /usr/lib/wine/wineserver64)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUARN_WINE_LOADER})
