# Import libraries for the Node-API and libuv functions that the add-ons take
# from "node.exe":
#   node_exe_imports        bound at load time, to a module named node.exe
#   node_exe_delay_imports  bound on first use; src/host/delay_load_hook.cc
#                           points them at the hosting executable
# The list they are made from is node-api-headers' own (def/node_api.def:
# every Node-API function; a devDependency, found as require() finds it, or
# given as NODE_API_DEF) with the libuv functions that it does not have
# (libuv-imports.def beside this file), joined into the build folder.
set(_imports_dir "${CMAKE_BINARY_DIR}/node-imports")
file(MAKE_DIRECTORY "${_imports_dir}")

if(NOT NODE_API_DEF)
  find_program(NODE_EXECUTABLE node)
  if(NODE_EXECUTABLE)
    execute_process(
      COMMAND "${NODE_EXECUTABLE}" -p "require('node-api-headers').def_paths.node_api_def"
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      OUTPUT_VARIABLE _node_api_def OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(_node_api_def AND EXISTS "${_node_api_def}")
    set(NODE_API_DEF "${_node_api_def}" CACHE FILEPATH "node-api-headers' def/node_api.def")
  endif()
endif()
if(NOT NODE_API_DEF OR NOT EXISTS "${NODE_API_DEF}")
  message(FATAL_ERROR "node-api-headers' def/node_api.def not found (NODE_API_DEF=${NODE_API_DEF}): "
    "run npm install (node-api-headers is a devDependency), or pass -DNODE_API_DEF=<its def/node_api.def>")
endif()

# Every line that is a name, from both lists; NAME, LIBRARY, EXPORTS and
# comments are the lists' own.
set(_names "")
foreach(_list "${NODE_API_DEF}" "${CMAKE_CURRENT_LIST_DIR}/libuv-imports.def")
  file(STRINGS "${_list}" _lines)
  foreach(_line IN LISTS _lines)
    string(STRIP "${_line}" _line)
    if(_line MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" AND NOT _line MATCHES "^(NAME|LIBRARY|EXPORTS)$")
      string(APPEND _names "${_line}\n")
    endif()
  endforeach()
endforeach()
if(NOT _names MATCHES "napi_create_function\n")
  message(FATAL_ERROR "${NODE_API_DEF} lists no Node-API function")
endif()
set(NODE_EXE_DEF "${_imports_dir}/node.def")
# Written only when it changes, so that the import libraries are remade only then.
file(CONFIGURE OUTPUT "${NODE_EXE_DEF}" CONTENT "LIBRARY node.exe\nEXPORTS\n${_names}")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${NODE_API_DEF}" "${CMAKE_CURRENT_LIST_DIR}/libuv-imports.def")

add_library(node_exe_imports INTERFACE)
add_library(node_exe_delay_imports INTERFACE)

if(MSVC)
  # Untested here: the route for a Windows machine with Visual Studio.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(ARM64|arm64|aarch64)$")
    set(_machine arm64)
  elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_machine x64)
  else()
    set(_machine x86)
  endif()
  set(_node_lib "${_imports_dir}/node.lib")
  add_custom_command(OUTPUT "${_node_lib}"
    COMMAND "${CMAKE_AR}" /nologo /def:${NODE_EXE_DEF} /machine:${_machine} /out:${_node_lib}
    DEPENDS "${NODE_EXE_DEF}" VERBATIM)
  add_custom_target(node_exe_import_libs DEPENDS "${_node_lib}")
  target_link_libraries(node_exe_imports INTERFACE "${_node_lib}")
  target_link_libraries(node_exe_delay_imports INTERFACE "${_node_lib}" delayimp)
  target_link_options(node_exe_delay_imports INTERFACE /DELAYLOAD:node.exe)
elseif(WLAN_WATCH_LLD_DELAYLOAD)
  # Zig (ARM64): lld-link binds lazily itself. The exports are listed per
  # add-on (add_node_addon).
  set(_node_lib "${_imports_dir}/libnode.a")
  add_custom_command(OUTPUT "${_node_lib}"
    COMMAND "${CMAKE_DLLTOOL}" -d "${NODE_EXE_DEF}" -D node.exe -l libnode.a
    WORKING_DIRECTORY "${_imports_dir}"
    DEPENDS "${NODE_EXE_DEF}" VERBATIM)
  add_custom_target(node_exe_import_libs DEPENDS "${_node_lib}")
  target_link_libraries(node_exe_imports INTERFACE "${_node_lib}")
  target_link_libraries(node_exe_delay_imports INTERFACE "${_node_lib}")
  target_link_options(node_exe_delay_imports INTERFACE "-Wl,/delayload:node.exe")
else()
  # MinGW. dlltool names the delay descriptor after its output path: run it
  # in the output folder with a bare file name. Its x64 delay-load stub keeps
  # no floating-point argument register across the bind, so a lazily bound
  # module that passes doubles binds those imports first
  # (src/host/floating_point_imports.cc).
  find_program(WLAN_WATCH_DLLTOOL NAMES ${CMAKE_DLLTOOL} x86_64-w64-mingw32-dlltool dlltool REQUIRED)
  add_custom_command(OUTPUT "${_imports_dir}/libnode.a" "${_imports_dir}/libnode_delay.a"
    COMMAND "${WLAN_WATCH_DLLTOOL}" -d "${NODE_EXE_DEF}" -D node.exe -l libnode.a
    COMMAND "${WLAN_WATCH_DLLTOOL}" -d "${NODE_EXE_DEF}" -D node.exe -y libnode_delay.a
    WORKING_DIRECTORY "${_imports_dir}"
    DEPENDS "${NODE_EXE_DEF}" VERBATIM)
  add_custom_target(node_exe_import_libs DEPENDS "${_imports_dir}/libnode.a" "${_imports_dir}/libnode_delay.a")
  target_link_libraries(node_exe_imports INTERFACE "${_imports_dir}/libnode.a")
  # mingw's __delayLoadHelper2 lives in libmingwex, which the driver adds
  # only after our libraries: name it again after the delay imports.
  target_link_libraries(node_exe_delay_imports INTERFACE "${_imports_dir}/libnode_delay.a" mingwex)
endif()
add_dependencies(node_exe_imports node_exe_import_libs)
add_dependencies(node_exe_delay_imports node_exe_import_libs)
