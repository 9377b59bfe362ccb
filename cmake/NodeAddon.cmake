# Where the Node-API, libuv and node-addon-api headers come from, and how a
# `.node` add-on is built from them.

if(NOT NODE_INCLUDE_DIR)
  find_program(NODE_EXECUTABLE node)
  if(NODE_EXECUTABLE)
    execute_process(
      COMMAND "${NODE_EXECUTABLE}" -p "require('path').join(process.execPath, '..', '..', 'include', 'node')"
      OUTPUT_VARIABLE _node_include OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT _node_include OR NOT EXISTS "${_node_include}/node_api.h")
    set(_node_include /usr/include/node)
  endif()
  set(NODE_INCLUDE_DIR "${_node_include}" CACHE PATH "Node.js headers (node_api.h, uv.h)")
endif()
if(NOT EXISTS "${NODE_INCLUDE_DIR}/node_api.h")
  message(FATAL_ERROR "node_api.h not found in NODE_INCLUDE_DIR=${NODE_INCLUDE_DIR}")
endif()

if(NOT NODE_ADDON_API_DIR)
  # Resolved as require() would: installed as a dependency, node-addon-api
  # sits in the application's node_modules, not in ours.
  set(_addon_api "${PROJECT_SOURCE_DIR}/node_modules/node-addon-api")
  find_program(NODE_EXECUTABLE node)
  if(NODE_EXECUTABLE)
    execute_process(
      COMMAND "${NODE_EXECUTABLE}" -p "require('path').dirname(require.resolve('node-addon-api/package.json'))"
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      OUTPUT_VARIABLE _resolved OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_resolved AND EXISTS "${_resolved}/napi.h")
      set(_addon_api "${_resolved}")
    endif()
  endif()
  set(NODE_ADDON_API_DIR "${_addon_api}" CACHE PATH "node-addon-api headers (napi.h)")
endif()
if(NOT EXISTS "${NODE_ADDON_API_DIR}/napi.h")
  message(FATAL_ERROR "napi.h not found in NODE_ADDON_API_DIR=${NODE_ADDON_API_DIR}; run npm install")
endif()

# Interface target with everything an add-on's sources need to compile.
add_library(node_api_headers INTERFACE)
target_include_directories(node_api_headers SYSTEM INTERFACE "${NODE_INCLUDE_DIR}" "${NODE_ADDON_API_DIR}")
# NODE_API_SWALLOW_UNTHROWABLE_EXCEPTIONS: in an environment that is ending
# (a worker being terminated) node-addon-api would otherwise end the process
# while merely building the Napi::Error that reports it.
target_compile_definitions(node_api_headers INTERFACE
  NAPI_VERSION=8 NAPI_CPP_EXCEPTIONS NODE_ADDON_API_CPP_EXCEPTIONS_ALL
  NODE_ADDON_API_DISABLE_DEPRECATED NODE_API_SWALLOW_UNTHROWABLE_EXCEPTIONS)

# Names files the way binding.js looks for them: linux-x64, win-arm64, ...
include("${CMAKE_CURRENT_LIST_DIR}/TargetName.cmake")
wlan_watch_target_name(WLAN_WATCH_TARGET_NAME "${CMAKE_SYSTEM_NAME}" "${CMAKE_SYSTEM_PROCESSOR}")

if(WIN32)
  include("${CMAKE_CURRENT_LIST_DIR}/windows/NodeImports.cmake")
endif()
set(WLAN_WATCH_EXPORT_LISTS "${CMAKE_CURRENT_LIST_DIR}")

# add_node_addon(<target> <output name> [ANY_HOST] [EXPORTS <list>] <sources>...)
# ANY_HOST (Windows): node.exe's exports are bound lazily to whichever
# executable hosts the add-on, so it also loads in a renamed node.exe or
# Electron; the target's sources must include src/host/delay_load_hook.cc.
# EXPORTS: the list of exported symbols, cmake/linux/<list>-exports.map and
# cmake/windows/<list>-exports.def; `addon` (the two Node-API entry points)
# unless named.
function(add_node_addon target output_name)
  cmake_parse_arguments(PARSE_ARGV 2 _addon "ANY_HOST" "EXPORTS" "")
  if(NOT _addon_EXPORTS)
    set(_addon_EXPORTS addon)
  endif()
  add_library(${target} MODULE ${_addon_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE node_api_headers wlan_watch_warnings)
  if(WIN32)
    if(_addon_ANY_HOST)
      target_link_libraries(${target} PRIVATE node_exe_delay_imports)
    else()
      target_link_libraries(${target} PRIVATE node_exe_imports)
    endif()
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".node" OUTPUT_NAME "${output_name}"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(UNIX AND NOT APPLE)
    # Node-API comes from the hosting process; anything else left undefined is a mistake.
    # The stand-in library is found beside the add-on, and only there: build
    # folders are copied (prebuilds/, the test stages), so no absolute path.
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
    # Only the listed symbols are exported: a C++ runtime linked in statically
    # (the Zig builds) must not bind to the host's own.
    set(_map "${WLAN_WATCH_EXPORT_LISTS}/linux/${_addon_EXPORTS}-exports.map")
    target_link_options(${target} PRIVATE "-Wl,--version-script=${_map}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${_map}")
  elseif(WIN32 AND WLAN_WATCH_LLD_DELAYLOAD)
    # lld-link (Zig, ARM64) takes the list, or libunwind's would leak out of
    # the add-on. MinGW's ld exports what is marked dllexport alone.
    set(_def "${WLAN_WATCH_EXPORT_LISTS}/windows/${_addon_EXPORTS}-exports.def")
    target_link_options(${target} PRIVATE "-Wl,/def:${_def}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${_def}")
  endif()
endfunction()
