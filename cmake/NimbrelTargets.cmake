# Build helpers shared by every folder. Each subsystem folder holds a small CMakeLists.txt
# that calls one of these; parent folders pick children up with nimbrel_add_subdirectories.

# Adds every direct child folder of the current source folder that has a CMakeLists.txt.
function(nimbrel_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# nimbrel_stage_headers(<target> <folder> <headers...>)
# Gives <target> an include folder that holds only its own headers, at the path they are
# included by (#include "<folder>/name.h"). A module sees a header of another module only when
# it links that module, so a core file that includes a platform header fails to compile.
function(nimbrel_stage_headers target folder)
  set(stage ${CMAKE_BINARY_DIR}/kit_headers/${target})
  file(REMOVE_RECURSE ${stage})
  file(MAKE_DIRECTORY ${stage}/${folder})
  foreach(header IN LISTS ARGN)
    get_filename_component(file_name ${header} NAME)
    file(CREATE_LINK ${header} ${stage}/${folder}/${file_name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${stage})
  else()
    target_include_directories(${target} PUBLIC ${stage})
  endif()
endfunction()

# nimbrel_kit_module(<core|platform> <name> [DEPS targets...])
# A static library nimbrel_<layer>_<name> from every .cpp in the current folder. Includes are
# written from the kit root: #include "core/physics/verlet_cable_solver.h". Core modules depend
# only on other core modules and outside libraries.
function(nimbrel_kit_module layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target nimbrel_${layer}_${name})
  if(layer STREQUAL "core")
    foreach(dep IN LISTS ARG_DEPS)
      if(dep MATCHES "^(nimbrel_platform|nimbrel_qml|Qt6::)")
        message(FATAL_ERROR "${target}: the core layer cannot depend on ${dep}")
      endif()
    endforeach()
  endif()
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  else()
    add_library(${target} INTERFACE ${headers})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  nimbrel_stage_headers(${target} ${layer}/${name} ${headers})
  set_property(GLOBAL APPEND PROPERTY NIMBREL_${layer}_MODULES ${target})
endfunction()

# nimbrel_add_test(<name> [USES_CLIPBOARD] [LOCK resource] [SOURCES files...] [LIBS targets...])
# A GoogleTest program; with no SOURCES it takes every .cpp of the current folder. Its tests carry
# the program's name as their label (ctest -L).
# USES_CLIPBOARD: the program owns the display's clipboard, which every test under the one
# virtual display shares; such programs never run at the same time as one another.
# LOCK: the program uses a machine-wide resource (such as the mDNS port of a private Avahi daemon);
# programs naming the same resource never run at the same time.
function(nimbrel_add_test name)
  cmake_parse_arguments(ARG "USES_CLIPBOARD" "LOCK" "SOURCES;LIBS" ${ARGN})
  set(locks "")
  if(ARG_USES_CLIPBOARD)
    set(locks RESOURCE_LOCK display_clipboard)
  elseif(ARG_LOCK)
    set(locks RESOURCE_LOCK ${ARG_LOCK})
  endif()
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE NIMBREL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  # Tests are listed when ctest runs (under the virtual display), not at build time.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600 LABELS ${name} ${locks})
endfunction()

# nimbrel_add_bench(<name> SOURCES files... LIBS targets...)
function(nimbrel_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# nimbrel_add_fuzzer(<name> SOURCE file LIBS targets...)
# In the fuzz build this is a libFuzzer program. In every other build the same entry point is
# linked with a small driver that replays the seed corpus fuzz/corpus/<name>/, and that replay
# runs as a test, so the targets never rot.
function(nimbrel_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(NIMBREL_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME fuzz_replay.${name}
             COMMAND ${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS ${name})
  endif()
endfunction()
