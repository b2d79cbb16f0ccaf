# Helpers shared by every library directory: one static library per directory,
# all gathered behind the exported umbrella target Talvik::talvik.

set(TALVIK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wnull-dereference)
# GCC's flow-based warnings misfire inside libstdc++'s inlined smart pointers,
# optionals, variants and strings once the optimiser or the sanitizers reshape
# the code; every report of them so far pointed into the standard headers.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  foreach(flag IN ITEMS -Wno-null-dereference -Wno-restrict -Wno-maybe-uninitialized)
    list(APPEND TALVIK_WARNINGS $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${flag}>)
  endforeach()
  if(TALVIK_SANITIZE OR TALVIK_TSAN)
    list(APPEND TALVIK_WARNINGS -Wno-maybe-uninitialized)
  endif()
endif()
set_property(GLOBAL PROPERTY TALVIK_LIBRARIES "")
set_property(GLOBAL PROPERTY TALVIK_PKG_REQUIRES "")
set_property(GLOBAL PROPERTY TALVIK_FIND_DEPENDENCIES "")

# talvik_export_dependency(<cmake code>): how an installed package finds a
# dependency that one of its static libraries links, e.g.
#   talvik_export_dependency("find_dependency(OpenSSL)")
function(talvik_export_dependency code)
  set_property(GLOBAL APPEND PROPERTY TALVIK_FIND_DEPENDENCIES "${code}")
endfunction()

# talvik_add_library(NAME <target> [DEPS ...] [PRIVATE_DEPS ...] [PKG_REQUIRES ...])
# Sources are every .cpp below the calling directory; headers are installed
# under the same relative path they have in the tree.
function(talvik_add_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;PRIVATE_DEPS;PKG_REQUIRES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  add_library(${ARG_NAME} STATIC ${sources} ${headers})
  add_library(Talvik::${ARG_NAME} ALIAS ${ARG_NAME})
  target_include_directories(${ARG_NAME} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_options(${ARG_NAME} PRIVATE ${TALVIK_WARNINGS})
  set_target_properties(${ARG_NAME} PROPERTIES EXPORT_NAME ${ARG_NAME})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${rel}
          FILES_MATCHING PATTERN "*.hpp")
  install(TARGETS ${ARG_NAME} EXPORT TalvikTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set_property(GLOBAL APPEND PROPERTY TALVIK_LIBRARIES ${ARG_NAME})
  set_property(GLOBAL APPEND PROPERTY TALVIK_PKG_REQUIRES ${ARG_PKG_REQUIRES})
endfunction()

function(talvik_finish_umbrella)
  get_property(libs GLOBAL PROPERTY TALVIK_LIBRARIES)
  add_library(talvik INTERFACE)
  add_library(Talvik::talvik ALIAS talvik)
  target_link_libraries(talvik INTERFACE ${libs})
  install(TARGETS talvik EXPORT TalvikTargets)
endfunction()

# talvik_add_test_suite(NAME <binary> DEPS ...): one GoogleTest binary for a
# whole test directory, every .cpp in it.
function(talvik_add_test_suite)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${ARG_NAME} ${sources})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} talvik_test_support GTest::gmock GTest::gtest)
  target_compile_options(${ARG_NAME} PRIVATE ${TALVIK_WARNINGS})
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TALVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

function(talvik_install_package)
  include(CMakePackageConfigHelpers)
  get_property(deps GLOBAL PROPERTY TALVIK_FIND_DEPENDENCIES)
  list(REMOVE_DUPLICATES deps)
  list(JOIN deps "\n" TALVIK_FIND_DEPENDENCIES)
  set(cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/Talvik)
  install(EXPORT TalvikTargets NAMESPACE Talvik:: DESTINATION ${cmakedir})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TalvikConfig.cmake.in
    ${PROJECT_BINARY_DIR}/TalvikConfig.cmake INSTALL_DESTINATION ${cmakedir})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/TalvikConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/TalvikConfig.cmake ${PROJECT_BINARY_DIR}/TalvikConfigVersion.cmake
    DESTINATION ${cmakedir})

  get_property(libs GLOBAL PROPERTY TALVIK_LIBRARIES)
  get_property(requires GLOBAL PROPERTY TALVIK_PKG_REQUIRES)
  list(REVERSE libs) # a static library must come before those it uses
  set(TALVIK_PC_LIBS "")
  foreach(lib IN LISTS libs)
    string(APPEND TALVIK_PC_LIBS " -l${lib}")
  endforeach()
  list(REMOVE_DUPLICATES requires)
  list(JOIN requires " " TALVIK_PC_REQUIRES)
  file(RELATIVE_PATH TALVIK_PC_PREFIX "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/talvik.pc.in ${PROJECT_BINARY_DIR}/talvik.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/talvik.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
