# The layers are held by the build: with every include folder the core modules give their users,
# a core header is found and a platform header is not. Configuring stops if either fails.
function(nimbrel_check_layering)
  get_property(core_modules GLOBAL PROPERTY NIMBREL_core_MODULES)
  set(core_includes "")
  foreach(module IN LISTS core_modules)
    get_target_property(dirs ${module} INTERFACE_INCLUDE_DIRECTORIES)
    if(dirs)
      list(APPEND core_includes ${dirs})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES core_includes)
  set(check_dir ${CMAKE_BINARY_DIR}/layering_check)
  foreach(probe IN ITEMS core_file_using_core core_file_using_platform)
    try_compile(compiles ${check_dir}/${probe}
      SOURCES ${PROJECT_SOURCE_DIR}/cmake/layering/${probe}.cpp
      CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${core_includes}"
      CXX_STANDARD 20
      OUTPUT_VARIABLE output)
    set(${probe} ${compiles})
  endforeach()
  if(NOT core_file_using_core)
    message(FATAL_ERROR "Layering check: a core file cannot include a core header:\n${output}")
  endif()
  if(core_file_using_platform)
    message(FATAL_ERROR "Layering check: a core file can include a platform header; "
                        "some core module exposes more than its own headers")
  endif()
  message(STATUS "Layering check: core files see core headers and no platform header")
endfunction()
