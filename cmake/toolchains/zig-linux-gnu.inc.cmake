# Linux with Zig's clang and libc++, against glibc 2.28 (included by
# zig-x86_64-linux-gnu.cmake and zig-aarch64-linux-gnu.cmake). The add-ons
# then load on every glibc from 2.28 on, the floor of the official Node 18+
# Linux binaries, whatever glibc and C++ runtime the build machine has: zig
# links against stubs of that glibc version, so no newer symbol version can
# be taken, and links libc++ and libunwind in. The wrappers beside this file need ZIG, the zig executable,
# in the environment; scripts/prebuild.sh sets it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR "${_zig_cpu}")

set(_zig "${CMAKE_CURRENT_LIST_DIR}/zig")
set(_target "${_zig_cpu}-linux-gnu.2.28")
set(CMAKE_C_COMPILER "${_zig}/zig-linux-cc")
set(CMAKE_CXX_COMPILER "${_zig}/zig-linux-c++")
set(CMAKE_C_COMPILER_TARGET "${_target}")
set(CMAKE_CXX_COMPILER_TARGET "${_target}")
set(CMAKE_AR "${_zig}/zig-ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${_zig}/zig-ranlib" CACHE FILEPATH "")
# Stripped: the static runtime's debug information would make up most of
# what ships.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-s")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-s")
# CMake's compiler checks compile without linking: a checked link has no -O
# flag, for which zig builds a debug libc++, libc++abi, libunwind and
# compiler-rt that no build of ours uses (the first configure's most costly part).
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
