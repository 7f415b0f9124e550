# Headers are named by their path below src/ ("core/state/game_state.h"). A library must see only
# its own headers and those of the libraries it links, so that an include against the direction
# of the layers fails to compile instead of growing a hidden dependency. src/ itself is therefore
# never an include path of a library: each library exports a folder of its own that holds one
# link, to its own source folder, at the same path below it.
function(tw_export_own_folder target folder)
  set(root ${CMAKE_BINARY_DIR}/exports/${target})
  set(link ${root}/${folder})
  set(source ${CMAKE_SOURCE_DIR}/src/${folder})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(NOT current STREQUAL source)
      file(REMOVE ${link})
    endif()
  endif()
  if(NOT EXISTS ${link})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${link} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
