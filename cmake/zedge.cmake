# Build helpers shared by every subsystem folder.

# Vector forms live in their own translation units, named for the instruction set
# they need; only those files get the wider instruction set, so the library still
# loads on any x86-64 and picks a form at run time.
function(zedge_vector_flags)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "_avx2\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx2")
    elseif(src MATCHES "_sse41\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-msse4.1")
    elseif(src MATCHES "_ssse3\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mssse3")
    endif()
  endforeach()
endfunction()

# zedge_add_subsystem(<name> [SOURCES files...] [DEPS targets...])
# Static library zedge_<name>; without SOURCES it takes every .cpp of the folder.
function(zedge_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(zedge_${name} STATIC ${ARG_SOURCES})
  zedge_vector_flags(${ARG_SOURCES})
  target_include_directories(zedge_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include ${GSL_INCLUDE_DIR})
  # DEPS name only lower layers (scripts/check_layers.sh), so the archives link in one
  # pass, each before the ones it calls.
  target_link_libraries(zedge_${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# zedge_add_test_suite(<name> [SOURCES files...] [DEPS targets...])
# Test executable <name>_tests, registered with CTest; without SOURCES it takes
# every *_test.cpp of the calling folder.
function(zedge_add_test_suite name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_executable(${name}_tests ${ARG_SOURCES})
  zedge_vector_flags(${ARG_SOURCES})
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/tests ${GSL_INCLUDE_DIR})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name}_tests)
  # Tests never read the registry files of the machine or the user running them.
  set(registry ${CMAKE_BINARY_DIR}/test-registry)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "ZAV_MACHINE_CONFIG_DIR=${registry}/machine;ZAV_USER_CONFIG_DIR=${registry}/user")
endfunction()
