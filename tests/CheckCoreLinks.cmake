# Fails when a core test program loads QtGui, QtWidgets or Qt Multimedia: the layers below
# playback and the windows link QtCore only, and their tests prove it with the real binaries.
#
#   cmake -DLIST=<file with one executable per line> -P CheckCoreLinks.cmake
#
# With -DEXPECT_FORBIDDEN=ON the list must hold programs that do load one of those libraries:
# a check of this check, so that a broken `ldd` run can never pass as "nothing forbidden".

if(NOT DEFINED LIST OR NOT EXISTS "${LIST}")
  message(FATAL_ERROR "no list of test programs: '${LIST}'")
endif()

# Every library the dynamic loader would map, directly or through another library.
set(forbidden_pattern "libQt6(Gui|Widgets|Multimedia[A-Za-z]*)\\.so")

file(STRINGS "${LIST}" binaries)
if(NOT binaries)
  message(FATAL_ERROR "the list ${LIST} names no test program")
endif()

set(failures "")
set(clean "")
foreach(binary IN LISTS binaries)
  if(NOT EXISTS "${binary}")
    list(APPEND failures "${binary}: not built")
    continue()
  endif()
  execute_process(COMMAND ldd "${binary}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  # Every core test program links QtCore: without it in the listing, ldd did not really look.
  if(NOT status EQUAL 0 OR NOT output MATCHES "libQt6Core\\.so")
    list(APPEND failures "${binary}: ldd failed (${status}): ${errors}")
    continue()
  endif()
  string(REPLACE "\n" ";" lines "${output}")
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "(${forbidden_pattern}[^ \t]*)")
      list(APPEND found "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(found)
    list(JOIN found ", " names)
    list(APPEND failures "${binary} links ${names}")
  else()
    list(APPEND clean "${binary}")
  endif()
endforeach()

if(EXPECT_FORBIDDEN)
  # Here every program must be caught, and only for what it links.
  foreach(failure IN LISTS failures)
    if(NOT failure MATCHES " links ")
      message(FATAL_ERROR "${failure}")
    endif()
    message(STATUS "caught as expected: ${failure}")
  endforeach()
  if(clean)
    list(JOIN clean "\n  " names)
    message(FATAL_ERROR "these programs link QtGui, QtWidgets or Qt Multimedia, yet were not caught:\n  ${names}")
  endif()
  return()
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "core test programs must link neither QtGui, QtWidgets nor Qt Multimedia:\n  ${text}")
endif()
list(LENGTH clean count)
message(STATUS "${count} core test programs link none of QtGui, QtWidgets, Qt Multimedia")
