# The game window: the scene (its QML, the frame loop, procedural meshes), the app's QML module
# and main(). Qt's public API only: the scene is declared in QML over the module's C++ types.
find_package(Qt6 6.4 REQUIRED COMPONENTS OpenGL Quick3D)

add_subdirectory(scene_math)

file(GLOB scene_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scene/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/scene/*.h
     ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h
     ${CMAKE_CURRENT_SOURCE_DIR}/harness/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/harness/*.h)
file(GLOB qml_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.qml)
# Shader snippets a CustomMaterial reads by URL (Quick 3D builds its shaders from them at run time).
file(GLOB qml_shaders CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/qml/shaders/*)

# The store registers as a QML type from here (QML_FOREIGN); its meta-type description comes
# from the app library.
qt_extract_metatypes(cragline_app)
# cragline_scene is the QML module's backing library; tests link it with its plugin.
qt_add_library(cragline_scene STATIC)
qt_add_qml_module(cragline_scene
  URI Cragline3D
  VERSION 1.0
  RESOURCE_PREFIX /
  QML_FILES ${qml_files}
  RESOURCES ${qml_shaders}
  SOURCES ${scene_sources})
target_include_directories(cragline_scene PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/scene ${CMAKE_CURRENT_SOURCE_DIR}/ui)
target_compile_definitions(cragline_scene PRIVATE
  CRAGLINE_SOURCE_FAB_ASSETS="${PROJECT_SOURCE_DIR}/FabAssets"
  CRAGLINE_BUILD_BIN_DIR="${CMAKE_CURRENT_BINARY_DIR}")
# The HUD's C++ types (ui/) register under their bare header names.
target_include_directories(cragline_scene PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/ui)
target_link_libraries(cragline_scene PUBLIC
  nimbrel_qml nimbrel_qmlplugin
  cragline_scene_math cragline_app nimbrel_platform
  Qt6::Quick Qt6::Quick3D Qt6::OpenGL)

qt_add_executable(cragline3d main.cpp)
target_link_libraries(cragline3d PRIVATE cragline_scene cragline_sceneplugin)
