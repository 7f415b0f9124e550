# The fuzz targets: each fuzz_<name>.cpp is one target. Shared by the fuzz build (libFuzzer
# programs) and the normal build (the replay program and its tests in tests/fuzz).
set(TW_FUZZ_TARGETS codec codec_roundtrip game_path pkg_reader big big_layout fat locale casm casm_diff database archive_reader)
set(TW_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TW_FUZZ_LIBS tw_packages tw_bundles tw_archives tw_database tw_locale tw_codec tw_platform)
# casm_diff holds the module interpreter against Unicorn, so it exists only where Unicorn does.
if(TW_WITH_UNICORN)
  list(APPEND TW_FUZZ_LIBS tw_x86_unicorn)
else()
  list(REMOVE_ITEM TW_FUZZ_TARGETS casm_diff)
endif()

# The seed generator: writes the seed inputs of every target into <dir>/<target>/.
function(tw_fuzz_corpus_program)
  if(TARGET fuzz_corpus)
    return()
  endif()
  add_executable(fuzz_corpus ${TW_FUZZ_DIR}/make_corpus.cpp)
  target_include_directories(fuzz_corpus PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(fuzz_corpus PRIVATE TW_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(fuzz_corpus PRIVATE tw_sandbox ${TW_FUZZ_LIBS} tw_warnings)
endfunction()
