# cmake -DBUILD_DIR=<build tree> -DWORK_DIR=<scratch folder> -P InstallCheck.cmake
# WORK_DIR is emptied first; the prefix, HOME and the XDG folders all live inside it.
cmake_minimum_required(VERSION 3.25)

set(id app.kelvarion.bramvault)
set(icon_name quorl)
set(icon_sizes 16 22 24 32 48 64 128 256 512)

function(run_checked what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  message(STATUS "${what}: ok")
endfunction()

function(require_file path)
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(home "${WORK_DIR}/home")
file(MAKE_DIRECTORY "${prefix}" "${home}/.config" "${home}/.local/share" "${home}/.cache"
     "${home}/.local/state" "${home}/runtime")
file(CHMOD "${home}/runtime" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

run_checked("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

# What the install must hold.
set(desktop "${prefix}/share/applications/${id}.desktop")
set(metainfo "${prefix}/share/metainfo/${id}.metainfo.xml")
require_file("${prefix}/bin/quorl")
require_file("${prefix}/share/quorl/catalog.json")
require_file("${desktop}")
require_file("${metainfo}")
require_file("${prefix}/share/icons/hicolor/scalable/apps/${icon_name}.svg")
foreach(size IN LISTS icon_sizes)
  set(png "${prefix}/share/icons/hicolor/${size}x${size}/apps/${icon_name}.png")
  require_file("${png}")
  # The PNG header's IHDR chunk holds width and height as 32-bit big-endian numbers.
  file(READ "${png}" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 32 8 width_hex)
  string(SUBSTRING "${header}" 40 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
    message(FATAL_ERROR "${png} is not a ${size}x${size} PNG (signature ${signature}, ${width}x${height})")
  endif()
endforeach()

# The desktop entry names the icon the theme holds, and the component points at the entry.
file(STRINGS "${desktop}" icon_line REGEX "^Icon=")
if(NOT icon_line STREQUAL "Icon=${icon_name}")
  message(FATAL_ERROR "the desktop entry's icon is '${icon_line}', not Icon=${icon_name}")
endif()
file(READ "${metainfo}" metainfo_text)
if(NOT metainfo_text MATCHES "<launchable type=\"desktop-id\">${id}\\.desktop</launchable>")
  message(FATAL_ERROR "${metainfo} does not launch ${id}.desktop")
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
if(NOT DESKTOP_FILE_VALIDATE OR NOT APPSTREAMCLI)
  message(FATAL_ERROR "desktop-file-validate and appstreamcli are needed (scripts/bootstrap installs them)")
endif()
# desktop-file-validate prints its errors but only fails on some: any output is a finding.
execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate (${rc}):\n${out}${err}")
endif()
run_checked("appstreamcli validate" "${APPSTREAMCLI}" validate --no-net "${metainfo}")

# Built with the address where the README's pictures are published, the component names them
# as its screenshots, light first, and still validates.
include("${METAINFO_MODULE}")
set(published "${WORK_DIR}/published.metainfo.xml")
quorl_write_metainfo("${METAINFO_TEMPLATE}" "${published}" "https://quorl.example.org/docs/")
file(READ "${published}" published_text)
if(NOT published_text MATCHES "<screenshot type=\"default\">[^<]*<caption>[^<]*</caption>[^<]*<caption xml:lang=\"zh-CN\">[^<]*</caption>[^<]*<image>https://quorl\\.example\\.org/docs/window-light\\.png</image>"
   OR NOT published_text MATCHES "<image>https://quorl\\.example\\.org/docs/window-dark\\.png</image>")
  message(FATAL_ERROR "the component does not name the window pictures as its screenshots:\n${published_text}")
endif()
run_checked("appstreamcli validate (screenshots)" "${APPSTREAMCLI}" validate --no-net "${published}")

# The installed program on its own: resources from its prefix, nothing from the build tree, the
# user's folders in the scratch folder, no display and no session bus.
set(environment
  "HOME=${home}" "XDG_CONFIG_HOME=${home}/.config" "XDG_DATA_HOME=${home}/.local/share"
  "XDG_CACHE_HOME=${home}/.cache" "XDG_STATE_HOME=${home}/.local/state" "XDG_RUNTIME_DIR=${home}/runtime"
  "XDG_DATA_DIRS=/usr/local/share:/usr/share" "XDG_CONFIG_DIRS=/etc/xdg"
  "QT_QPA_PLATFORM=offscreen" "DBUS_SESSION_BUS_ADDRESS=unix:path=${home}/runtime/no-bus")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${environment} "${prefix}/bin/quorl" --check
                WORKING_DIRECTORY "${home}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installed quorl --check exited with ${rc}:\n${out}\n${err}")
endif()

# Installed, the desktop's icon for the program is the theme icon in the prefix: found while the
# prefix holds it, gone once it does not (so it came from there and from nowhere else).
function(workspace_icon_points result_var)
  set(report "${home}/appearance.json")
  file(REMOVE "${report}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${environment} "${prefix}/bin/quorl" --check-appearance "${report}"
                  WORKING_DIRECTORY "${home}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${report}")
    message(FATAL_ERROR "installed quorl --check-appearance exited with ${rc} without a report:\n${out}\n${err}")
  endif()
  file(READ "${report}" report_text)
  string(JSON bundle_valid GET "${report_text}" bundleIconValid)
  if(NOT bundle_valid)
    message(FATAL_ERROR "the installed program does not find its icon among its resources:\n${report_text}")
  endif()
  string(JSON count LENGTH "${report_text}" workspaceIcon)
  set(${result_var} ${count} PARENT_SCOPE)
  set(report_text "${report_text}" PARENT_SCOPE)
endfunction()

workspace_icon_points(points)
if(NOT points EQUAL 16)
  message(FATAL_ERROR "the installed theme icon was not found: workspaceIcon has ${points} numbers\n${report_text}")
endif()
# The four sample points lie inside the drawing, where it is opaque.
foreach(alpha_index 3 7 11 15)
  string(JSON alpha GET "${report_text}" workspaceIcon ${alpha_index})
  if(NOT alpha EQUAL 255)
    message(FATAL_ERROR "the theme icon found is not the program's icon:\n${report_text}")
  endif()
endforeach()

file(REMOVE_RECURSE "${prefix}/share/icons")
workspace_icon_points(points)
if(NOT points EQUAL 0)
  message(FATAL_ERROR "without the installed theme icon, workspaceIcon still has ${points} numbers\n${report_text}")
endif()
