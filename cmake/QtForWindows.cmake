# Qt for the Windows window programs. Debian has none for mingw: scripts/deps/qt-windows provides
# one (a prebuilt archive or a build from Debian's source) and prints its folder, which is passed
# as TW_QT_WINDOWS_PREFIX. Qt's host tools (moc, rcc) are Debian's own, at the system prefix.
set(TW_QT_WINDOWS_PREFIX "$ENV{TW_QT_WINDOWS_PREFIX}" CACHE PATH
    "Qt for Windows (from scripts/deps/qt-windows); empty builds no window programs")
if(NOT TW_QT_WINDOWS_PREFIX OR NOT EXISTS "${TW_QT_WINDOWS_PREFIX}/lib/cmake/Qt6")
  message(STATUS "Window programs: not built (no Qt for Windows; see scripts/deps/qt-windows)")
  set(TW_BUILD_GUI OFF CACHE BOOL "Build the two window programs" FORCE)
  return()
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${TW_QT_WINDOWS_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${TW_QT_WINDOWS_PREFIX}")
set(QT_HOST_PATH "/usr" CACHE PATH "Debian's Qt, whose moc and rcc build for Windows too")
message(STATUS "Window programs: Qt for Windows from ${TW_QT_WINDOWS_PREFIX}")

# What the window programs need beside them on Windows: the Qt libraries, the platform plugins
# (windows; offscreen for the tests), the style, and the mingw runtime the Qt libraries were
# built against (our own programs carry theirs statically). Copied into bin/ by tw_windows_runtime.
function(tw_add_windows_runtime)
  set(qt "${TW_QT_WINDOWS_PREFIX}")
  set(libraries "")
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
      message(FATAL_ERROR "The mingw runtime library ${dll} was not found")
    endif()
    file(REAL_PATH "${found}" found)
    list(APPEND libraries "${found}")
  endforeach()
  foreach(module Core Gui Widgets Test)
    list(APPEND libraries "${qt}/bin/Qt6${module}.dll")
  endforeach()
  set(out "${CMAKE_BINARY_DIR}/bin")
  add_custom_target(tw_windows_runtime ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out}/platforms" "${out}/styles"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${libraries} "${out}/"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${qt}/plugins/platforms/qwindows.dll"
            "${qt}/plugins/platforms/qoffscreen.dll" "${out}/platforms/"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${qt}/plugins/styles/qwindowsvistastyle.dll"
            "${out}/styles/"
    COMMENT "Copying the Qt and mingw runtime libraries beside the window programs")
endfunction()
