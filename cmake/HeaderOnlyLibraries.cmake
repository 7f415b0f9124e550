# nlohmann-json and stb_image are header-only Debian packages installed under /usr/include.
# A native build finds them as usual. A cross build must not put the host's /usr/include on the
# include path (its C library headers would shadow the target's), so it reaches only the one
# folder of each library through a link in the build tree.
set(TW_HOST_INCLUDE /usr/include CACHE PATH "Where the host's header-only packages live")

function(tw_host_header_folder out name)
  set(root ${CMAKE_BINARY_DIR}/host-headers/${name})
  if(NOT EXISTS ${TW_HOST_INCLUDE}/${name})
    message(FATAL_ERROR "${TW_HOST_INCLUDE}/${name} is missing: run scripts/bootstrap --windows")
  endif()
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${TW_HOST_INCLUDE}/${name} ${root}/${name} SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

if(CMAKE_CROSSCOMPILING)
  tw_host_header_folder(TW_JSON_ROOT nlohmann)
  add_library(nlohmann_json INTERFACE)
  target_include_directories(nlohmann_json SYSTEM INTERFACE ${TW_JSON_ROOT})
  add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
  tw_host_header_folder(TW_STB_ROOT stb)
else()
  find_package(nlohmann_json 3 REQUIRED)
  find_path(TW_STB_ROOT stb/stb_image.h REQUIRED)
endif()

# stb_image: the picture decoder compiles its implementation (src/packages/stb_image_impl.c).
add_library(tw_stb_image INTERFACE)
target_include_directories(tw_stb_image SYSTEM INTERFACE ${TW_STB_ROOT})
