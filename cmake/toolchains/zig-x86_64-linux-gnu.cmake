# Linux x64 with Zig, against glibc 2.28 (see zig-linux-gnu.inc.cmake).
set(_zig_cpu x86_64)
include("${CMAKE_CURRENT_LIST_DIR}/zig-linux-gnu.inc.cmake")
