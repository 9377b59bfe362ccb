# Windows ARM64 with Zig's clang, libc++ and MinGW runtime (zig 0.11). The
# wrappers beside this file need ZIG, the zig executable, in the environment;
# scripts/targets/win-arm64.sh sets it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)

set(_zig "${CMAKE_CURRENT_LIST_DIR}/zig")
set(CMAKE_C_COMPILER "${_zig}/zig-cc")
set(CMAKE_CXX_COMPILER "${_zig}/zig-c++")
set(CMAKE_AR "${_zig}/zig-ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${_zig}/zig-ranlib" CACHE FILEPATH "")
set(CMAKE_DLLTOOL "${_zig}/zig-dlltool" CACHE FILEPATH "")
# llvm-dlltool makes no delay-import libraries: link lld-link's /delayload.
set(WLAN_WATCH_LLD_DELAYLOAD ON)
