# GoogleTest built from Debian's source package (googletest, /usr/src/googletest) for the target
# of a cross build, with the same target names as find_package(GTest) gives.
set(TW_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source folder")
if(NOT EXISTS ${TW_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "${TW_GTEST_SOURCE} is missing: run scripts/bootstrap --windows")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${TW_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
