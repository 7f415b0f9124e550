# tw_add_windows_resources(target DESCRIPTION text): gives a Windows program its icon, its version
# resource and the manifest (resources/windows/).
function(tw_add_windows_resources target)
  cmake_parse_arguments(R "" "DESCRIPTION" "" ${ARGN})
  set(TW_RC_NAME "${target}")
  set(TW_RC_DESCRIPTION "${R_DESCRIPTION}")
  set(TW_RC_ICON "${CMAKE_SOURCE_DIR}/resources/windows/turfwright.ico")
  set(TW_RC_MANIFEST "${CMAKE_SOURCE_DIR}/resources/windows/turfwright.manifest")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  configure_file("${CMAKE_SOURCE_DIR}/resources/windows/program.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
  set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS "${TW_RC_ICON}" "${TW_RC_MANIFEST}")
endfunction()
