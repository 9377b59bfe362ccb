# wlan_watch_target_name(<out> <system name> <processor>): the name that
# target.js gives the same system and CPU (linux-x64, win-arm64, ...), from
# CMAKE_SYSTEM_NAME and CMAKE_SYSTEM_PROCESSOR. Kept apart so that
# test/target.test.js can run it in script mode.
function(wlan_watch_target_name out system processor)
  if(system STREQUAL "Windows")
    set(_platform win)
  else()
    string(TOLOWER "${system}" _platform)
  endif()
  string(TOLOWER "${processor}" _cpu)
  if(_cpu MATCHES "^(x86_64|amd64|x64)$")
    set(_arch x64)
  elseif(_cpu MATCHES "^(aarch64|arm64)$")
    set(_arch arm64)
  else()
    set(_arch "${_cpu}")
  endif()
  set(${out} "${_platform}-${_arch}" PARENT_SCOPE)
endfunction()

# cmake -DSYSTEM=<name> -DPROCESSOR=<cpu> -P TargetName.cmake prints the name.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  wlan_watch_target_name(_name "${SYSTEM}" "${PROCESSOR}")
  message("${_name}")
endif()
