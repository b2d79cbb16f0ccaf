# Helpers shared by every library directory: one static library per directory,
# all gathered behind the exported umbrella target Talvik::talvik.
#
# Walls between the layers. A library sees (links, and includes the headers of)
# its own directory and the libraries it names in DEPS and PRIVATE_DEPS, and
# what those see in turn; every one of them must belong to a lower layer of
# TALVIK_LAYERS. Each build checks the #include lines of every library, test
# suite and fuzz target against what it sees and fails naming file and line.
# A new library joins by calling talvik_add_library in a directory listed here.

set(TALVIK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wnull-dereference)
# GCC's flow-based warnings misfire inside libstdc++'s inlined smart pointers,
# optionals, variants and strings once the optimiser or the sanitizers reshape
# the code; every report of them so far pointed into the standard headers.
# GCC 12, optimising, also sees a string concatenation copy more than any
# object can hold, as an overflow, an overread or an out-of-bounds pointer.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(gcc_quieted -Wno-null-dereference -Wno-restrict -Wno-maybe-uninitialized)
  if(CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12 AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND gcc_quieted -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds)
  endif()
  foreach(flag IN LISTS gcc_quieted)
    list(APPEND TALVIK_WARNINGS $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${flag}>)
  endforeach()
  if(TALVIK_SANITIZE OR TALVIK_TSAN)
    list(APPEND TALVIK_WARNINGS -Wno-maybe-uninitialized)
  endif()
endif()
# The layers, lowest first. Directories on one line are siblings: neither sees the other.
set(TALVIK_LAYERS
  "platform/foundation platform/coding platform/crypto"
  "platform/dispatch platform/log platform/keychain platform/graphics platform/plist"
  "platform/reactive platform/system"
  "platform/net"
  "json websocket"
  "Talvik/core"
  "Talvik/model"
  "Talvik/api"
  "Talvik/client"
  "platform/ui"
  "gif"
  "Talvik/ui/kit"
  "Talvik/ui/cells"
  "Talvik/ui/forms"
  "Talvik/ui/chat"
  "Talvik/ui/navigation")
set(TALVIK_FUZZED_ABOVE_API platform/ui gif)
# The standard headers most units parse, and the JSON library for every layer
# from the coding kit up: each target precompiles them once instead of every
# unit parsing them again, together with the repository's headers its own
# sources include (which the walls between the layers have checked).
set(TALVIK_PRECOMPILED_HEADERS <algorithm> <chrono> <condition_variable> <filesystem> <functional>
    <iomanip> <map> <memory> <mutex> <optional> <sstream> <string> <string_view> <variant> <vector>)
set(TALVIK_PRECOMPILED_JSON_FROM platform/coding)
# CMake marks a precompiled header as a system header, which would silence the
# warnings of every repository header in it; the standard, JSON and GoogleTest
# headers come from system directories and stay quiet anyway.
set(CMAKE_PCH_PROLOGUE "")
# The headers install in a folder of their own, which the package's include
# directory names, so <Talvik/...> and <platform/...> name nothing of another package.
set(TALVIK_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/talvik)
set(TALVIK_WALLS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckLayerWalls.cmake)
set(TALVIK_FIXTURE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/AddFixtureTests.cmake)
set_property(GLOBAL PROPERTY TALVIK_LIBRARIES "")
set_property(GLOBAL PROPERTY TALVIK_PKG_REQUIRES "")
set_property(GLOBAL PROPERTY TALVIK_FIND_DEPENDENCIES "")

# talvik_export_dependency(<cmake code>): how an installed package finds a
# dependency that one of its static libraries links, e.g.
#   talvik_export_dependency("find_dependency(OpenSSL)")
function(talvik_export_dependency code)
  set_property(GLOBAL APPEND PROPERTY TALVIK_FIND_DEPENDENCIES "${code}")
endfunction()

# talvik_add_library(NAME <target> [DEPS ...] [PRIVATE_DEPS ...] [PKG_REQUIRES ...]
#                    [DATA_DIRECTORY <directory>])
# Sources are every .cpp below the calling directory but for those of a layer
# directory below it, which is a library of its own; headers are installed
# under the same relative path they have in the tree. The directory is the
# library's layer (see TALVIK_LAYERS); the talvik libraries among DEPS and
# PRIVATE_DEPS are the lower layers it sees. A library with a DATA_DIRECTORY
# reads it from its archive (talvik_bake_data_directory).
function(talvik_add_library)
  cmake_parse_arguments(ARG "" "NAME;DATA_DIRECTORY" "DEPS;PRIVATE_DEPS;PKG_REQUIRES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  _talvik_without_inner_layers(sources ${rel} ${sources})
  _talvik_without_inner_layers(headers ${rel} ${headers})
  _talvik_check_lower_layers(${ARG_NAME} ${rel} ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  add_library(${ARG_NAME} STATIC ${sources} ${headers})
  add_library(Talvik::${ARG_NAME} ALIAS ${ARG_NAME})
  target_include_directories(${ARG_NAME} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${TALVIK_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  # The headers need C++20, so whatever links the library compiles with it.
  target_compile_features(${ARG_NAME} PUBLIC cxx_std_20)
  target_compile_options(${ARG_NAME} PRIVATE ${TALVIK_WARNINGS})
  _talvik_layer_rank(rank ${rel})
  _talvik_layer_rank(fuzzedUpTo Talvik/api)
  _talvik_layer_rank(userInterfaceFrom Talvik/ui/kit)
  # The fuzz targets reach no further up than the API layer, but for the
  # toolkit's HTML importer and the GIF decoder; coverage hooks elsewhere
  # would only slow the build.
  if(TALVIK_FUZZ AND (rank LESS_EQUAL fuzzedUpTo OR rel IN_LIST TALVIK_FUZZED_ABOVE_API))
    target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  # The client and the user interface run on the virtual clock or wait on the
  # network in the suites, no fuzz target reaches them, and the release
  # benchmarks time them, so their sanitizer build needs no optimiser.
  if(TALVIK_UNOPTIMIZED_TESTS AND (rank GREATER_EQUAL userInterfaceFrom OR rel STREQUAL "Talvik/client"))
    target_compile_options(${ARG_NAME} PRIVATE -O0)
  endif()
  set_target_properties(${ARG_NAME} PROPERTIES EXPORT_NAME ${ARG_NAME})
  _talvik_seen_dirs(seen ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  set_target_properties(${ARG_NAME} PROPERTIES TALVIK_LAYER_DIR ${rel} TALVIK_SEES "${rel};${seen}")
  # A library of a few units would spend more on the header than it saves.
  # Each unit includes its own header first, so a build without them shows
  # any header that misses an include of its own.
  list(LENGTH sources units)
  if(TALVIK_PRECOMPILE_LIBRARY_HEADERS AND units GREATER_EQUAL 4)
    talvik_precompile_headers(${ARG_NAME} SEES ${rel} ${seen} INCLUDED_BY ${sources})
  endif()
  talvik_check_walls(${ARG_NAME} FILES ${sources} ${headers} SEES ${rel} ${seen})
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH headerRel ${CMAKE_CURRENT_SOURCE_DIR} ${header})
    get_filename_component(headerDir ${headerRel} DIRECTORY)
    install(FILES ${header} DESTINATION ${TALVIK_INSTALL_INCLUDEDIR}/${rel}/${headerDir})
  endforeach()
  if(DEFINED ARG_DATA_DIRECTORY)
    talvik_bake_data_directory(${ARG_NAME} "${ARG_DATA_DIRECTORY}")
  else()
    install(TARGETS ${ARG_NAME} EXPORT TalvikTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  set_property(GLOBAL APPEND PROPERTY TALVIK_LIBRARIES ${ARG_NAME})
  set_property(GLOBAL APPEND PROPERTY TALVIK_PKG_REQUIRES ${ARG_PKG_REQUIRES})
endfunction()

# talvik_precompile_headers(<target> SEES <dirs>... [HEADERS <headers>...]
#                           [INCLUDED_BY <sources>...]):
# <target> precompiles TALVIK_PRECOMPILED_HEADERS, the JSON library when SEES
# holds TALVIK_PRECOMPILED_JSON_FROM, HEADERS, and the repository's headers
# that INCLUDED_BY include.
function(talvik_precompile_headers name)
  cmake_parse_arguments(ARG "" "" "SEES;HEADERS;INCLUDED_BY" ${ARGN})
  set(headers ${TALVIK_PRECOMPILED_HEADERS} ${ARG_HEADERS})
  if(TALVIK_PRECOMPILED_JSON_FROM IN_LIST ARG_SEES)
    list(APPEND headers <nlohmann/json.hpp>)
  endif()
  _talvik_included_headers(repositoryHeaders ${ARG_INCLUDED_BY})
  target_precompile_headers(${name} PRIVATE ${headers} ${repositoryHeaders})
endfunction()

# The repository's headers that <sources> include ("..." resolved beside the
# source, then from the source root), as full paths.
function(_talvik_included_headers out)
  set(headers "")
  foreach(source IN LISTS ARGN)
    get_filename_component(dir ${source} DIRECTORY)
    file(STRINGS ${source} lines REGEX "^#include \"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      foreach(root IN ITEMS ${dir} ${PROJECT_SOURCE_DIR})
        if(EXISTS ${root}/${header})
          list(APPEND headers ${root}/${header})
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  list(SORT headers)
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# _talvik_without_inner_layers(<var> <dir> <files>...): the files of <dir> that
# lie in no layer directory below <dir>.
function(_talvik_without_inner_layers out dir)
  set(kept ${ARGN})
  foreach(line IN LISTS TALVIK_LAYERS)
    string(REPLACE " " ";" dirs "${line}")
    foreach(inner IN LISTS dirs)
      string(FIND "${inner}/" "${dir}/" at)
      if(at EQUAL 0 AND NOT inner STREQUAL dir)
        list(FILTER kept EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${inner}/")
      endif()
    endforeach()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# The index in TALVIK_LAYERS of the layer of <dir>, -1 when it is not listed.
function(_talvik_layer_rank out dir)
  set(rank -1)
  set(index 0)
  foreach(line IN LISTS TALVIK_LAYERS)
    string(REPLACE " " ";" dirs "${line}")
    if(dir IN_LIST dirs)
      set(rank ${index})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

# A library links only talvik libraries already made, of a lower layer.
function(_talvik_check_lower_layers name dir)
  _talvik_layer_rank(rank ${dir})
  if(rank EQUAL -1)
    message(AUTHOR_WARNING "${dir} is not in TALVIK_LAYERS (cmake/TalvikTargets.cmake); only its links are checked")
  endif()
  foreach(dep IN LISTS ARGN)
    string(REGEX REPLACE "^Talvik::" "" lib "${dep}")
    if(NOT lib MATCHES "^talvik")
      continue()
    endif()
    set(lower FALSE)
    if(TARGET ${lib})
      get_target_property(depDir ${lib} TALVIK_LAYER_DIR)
      if(depDir)
        _talvik_layer_rank(depRank ${depDir})
        if(rank EQUAL -1 OR depRank EQUAL -1 OR depRank LESS rank)
          set(lower TRUE)
        endif()
      endif()
    endif()
    if(NOT lower)
      message(FATAL_ERROR "${name} (${dir}) links ${dep}, which is not a library of a lower layer; "
                          "the layers are TALVIK_LAYERS in cmake/TalvikTargets.cmake")
    endif()
  endforeach()
endfunction()

# _talvik_seen_dirs(<out> <targets>...): the directories those targets see,
# their own included; the umbrella target sees every library.
function(_talvik_seen_dirs out)
  set(dirs "")
  foreach(dep IN LISTS ARGN)
    string(REGEX REPLACE "^Talvik::" "" lib "${dep}")
    if(lib STREQUAL "talvik")
      get_property(libs GLOBAL PROPERTY TALVIK_LIBRARIES)
      _talvik_seen_dirs(all ${libs})
      list(APPEND dirs ${all})
    elseif(TARGET ${lib})
      get_target_property(sees ${lib} TALVIK_SEES)
      if(sees)
        list(APPEND dirs ${sees})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(${out} "${dirs}" PARENT_SCOPE)
endfunction()

# talvik_check_walls(<target> FILES <files>... SEES <dirs>... [TARGETS <targets>...])
# Before <target> (and the TARGETS) build, checks that FILES include no file of
# the repository outside the directories SEES (relative to the source root).
# It runs again only when one of the files or the list changes.
function(talvik_check_walls name)
  cmake_parse_arguments(ARG "" "" "FILES;SEES;TARGETS" ${ARGN})
  list(REMOVE_DUPLICATES ARG_SEES)
  set(layers "")
  foreach(line IN LISTS TALVIK_LAYERS)
    string(REPLACE " " ";" dirs "${line}")
    list(APPEND layers ${dirs})
  endforeach()
  set(config ${CMAKE_CURRENT_BINARY_DIR}/${name}.walls.cmake)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.walls.stamp)
  file(CONFIGURE OUTPUT ${config} @ONLY CONTENT
"set(NAME \"${name}\")\nset(ROOT \"${PROJECT_SOURCE_DIR}\")\nset(SEES \"${ARG_SEES}\")
set(LAYERS \"${layers}\")\nset(FILES \"${ARG_FILES}\")\n")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DCONFIG=${config} -DSTAMP=${stamp} -P ${TALVIK_WALLS_SCRIPT}
    DEPENDS ${ARG_FILES} ${config} ${TALVIK_WALLS_SCRIPT}
    COMMENT "Checking the includes of ${name} against its layer"
    VERBATIM)
  add_custom_target(${name}_walls DEPENDS ${stamp})
  foreach(target IN ITEMS ${name} ${ARG_TARGETS})
    if(TARGET ${target})
      add_dependencies(${target} ${name}_walls)
    endif()
  endforeach()
endfunction()

# talvik_bake_data_directory(<library> <directory>): <library> reads the data
# directory of its copy from a block in its archive: <directory> in the build
# tree. Installing writes the archive with the installed data directory
# (<datadir>/talvik of the prefix installed to) in that block, with the tool
# built from BakeDataDirectory.cpp. Only that tool writes the installed
# archive, complete or not at all: were CMake to copy the build tree's archive
# there first, a stopped install would leave a library that reads the build
# tree's directory. The export still names the archive where it is installed.
set(TALVIK_DATA_DIRECTORY_MARKER "talvik-data-directory:")
set(TALVIK_DATA_DIRECTORY_CAPACITY 4096)
function(talvik_bake_data_directory library directory)
  set(block TALVIK_DATA_DIRECTORY_MARKER="${TALVIK_DATA_DIRECTORY_MARKER}"
            TALVIK_DATA_DIRECTORY_CAPACITY=${TALVIK_DATA_DIRECTORY_CAPACITY})
  target_compile_definitions(${library} PRIVATE ${block} TALVIK_BUILD_DATA_DIRECTORY="${directory}")
  set(tool talvik-bake-data-directory)
  add_executable(${tool} ${PROJECT_SOURCE_DIR}/cmake/BakeDataDirectory.cpp)
  target_compile_definitions(${tool} PRIVATE ${block})
  target_compile_options(${tool} PRIVATE ${TALVIK_WARNINGS})
  # Whatever builds the library can install it.
  add_dependencies(${library} ${tool})
  foreach(kind IN ITEMS LIBDIR DATADIR)
    set(${kind} "${CMAKE_INSTALL_${kind}}")
    if(NOT IS_ABSOLUTE "${${kind}}")
      set(${kind} "\${CMAKE_INSTALL_PREFIX}/${${kind}}")
    endif()
  endforeach()
  install(TARGETS ${library} EXPORT TalvikTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT talvik_build_tree_archive EXCLUDE_FROM_ALL)
  # A relative prefix (cmake --install --prefix relative) installs below the
  # directory cmake runs in; the host runs elsewhere, so it gets the full path.
  # DESTDIR goes before that full path, as it does for the installed files,
  # and the manifest leaves it out, as it does for them.
  install(CODE "
    get_filename_component(lib \"${LIBDIR}\" ABSOLUTE)
    set(installed \"\${lib}/$<TARGET_FILE_NAME:${library}>\")
    set(archive \"\$ENV{DESTDIR}\${installed}\")
    get_filename_component(data \"${DATADIR}/talvik\" ABSOLUTE)
    message(STATUS \"Installing: \${archive} (data directory \${data})\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${lib}\")
    execute_process(COMMAND \"$<TARGET_FILE:${tool}>\" \"$<TARGET_FILE:${library}>\" \"\${data}\" \"\${archive}\"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"could not install \${archive} with its data directory\")
    endif()
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${installed}\")")
endfunction()

function(talvik_finish_umbrella)
  get_property(libs GLOBAL PROPERTY TALVIK_LIBRARIES)
  add_library(talvik INTERFACE)
  add_library(Talvik::talvik ALIAS talvik)
  target_link_libraries(talvik INTERFACE ${libs})
  target_compile_features(talvik INTERFACE cxx_std_20)
  install(TARGETS talvik EXPORT TalvikTargets)
endfunction()

# The test directory of a library directory: tests/ and the path without "Talvik/".
function(_talvik_test_dirs out)
  set(dirs "")
  foreach(dir IN LISTS ARGN)
    string(REGEX REPLACE "^Talvik/" "" dir "${dir}")
    list(APPEND dirs tests/${dir})
  endforeach()
  set(${out} "${dirs}" PARENT_SCOPE)
endfunction()

set_property(GLOBAL PROPERTY TALVIK_TEST_SUPPORT "")

# talvik_add_test_support(NAME <target> FILES <sources and headers>... DEPS <libraries>...)
# Test support (in tests/support) of one layer: a suite links it when it sees every talvik
# library of DEPS. talvik_test_support, the first, is linked by every suite.
function(talvik_add_test_support)
  cmake_parse_arguments(ARG "" "NAME" "FILES;DEPS" ${ARGN})
  add_library(${ARG_NAME} STATIC ${ARG_FILES})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} GTest::gmock GTest::gtest)
  target_compile_options(${ARG_NAME} PRIVATE ${TALVIK_WARNINGS} $<$<BOOL:${TALVIK_UNOPTIMIZED_TESTS}>:-O0>)
  target_compile_definitions(${ARG_NAME} PUBLIC
    TALVIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TALVIK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  _talvik_seen_dirs(seen ${ARG_DEPS})
  set_target_properties(${ARG_NAME} PROPERTIES TALVIK_SEES "tests/support;${seen}")
  talvik_check_walls(${ARG_NAME} FILES ${ARG_FILES} SEES tests/support ${seen})
  set_property(GLOBAL APPEND PROPERTY TALVIK_TEST_SUPPORT ${ARG_NAME})
endfunction()

# talvik_add_test_suite(NAME <binary> DEPS ...): one GoogleTest binary for a
# whole test directory, every .cpp in it. It links DEPS and the test support
# of the layers DEPS see, nothing above; its files include only the headers of
# those layers, of their test directories and of that test support.
function(talvik_add_test_suite)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  add_executable(${ARG_NAME} ${sources})
  _talvik_seen_dirs(seen ${ARG_DEPS})
  set(support "")
  get_property(supports GLOBAL PROPERTY TALVIK_TEST_SUPPORT)
  foreach(candidate IN LISTS supports)
    get_target_property(needs ${candidate} TALVIK_SEES)
    set(fits TRUE)
    foreach(dir IN LISTS needs)
      if(NOT dir MATCHES "^tests/" AND NOT dir IN_LIST seen)
        set(fits FALSE)
      endif()
    endforeach()
    if(fits)
      list(APPEND support ${candidate})
    endif()
  endforeach()
  _talvik_seen_dirs(supportSees ${support})
  _talvik_test_dirs(testDirs ${seen})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} ${support} GTest::gmock GTest::gtest)
  target_compile_options(${ARG_NAME} PRIVATE ${TALVIK_WARNINGS} $<$<BOOL:${TALVIK_UNOPTIMIZED_TESTS}>:-O0>)
  # Every file of a suite parses the GoogleTest and GoogleMock headers and much of
  # the layers it tests; parse them once. Without the libraries' precompiled
  # headers, each file still proves it includes what it uses.
  set(included "")
  if(TALVIK_PRECOMPILE_LIBRARY_HEADERS)
    set(included ${sources})
  endif()
  talvik_precompile_headers(${ARG_NAME} SEES ${seen} HEADERS <gmock/gmock.h> <gtest/gtest.h>
                            INCLUDED_BY ${included})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  talvik_check_walls(${ARG_NAME} FILES ${sources} ${headers} SEES ${rel} ${seen} ${testDirs} ${supportSees})
  talvik_add_fixture_tests(${ARG_NAME})
endfunction()

# talvik_add_fixture_tests(<suite>): a CTest test for each fixture of a GoogleTest
# suite, listed once the suite is built. A sanitized suite takes longer to start
# than most of its tests take to run, so a fixture's tests share one process.
function(talvik_add_fixture_tests suite)
  set(tests ${CMAKE_CURRENT_BINARY_DIR}/${suite}_fixtures.cmake)
  add_custom_command(TARGET ${suite} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DSUITE=$<TARGET_FILE:${suite}> -DOUTPUT=${tests}
            -DENVIRONMENT=TALVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${TALVIK_FIXTURE_TESTS_SCRIPT}
    BYPRODUCTS ${tests}
    VERBATIM)
  # A changed script lists the fixtures again.
  set_property(TARGET ${suite} APPEND PROPERTY LINK_DEPENDS ${TALVIK_FIXTURE_TESTS_SCRIPT})
  # Until the suite is built, CTest shows one test that says so.
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${suite}_include.cmake)
  file(WRITE ${include} "if(EXISTS [==[${tests}]==])\n  include([==[${tests}]==])\n"
    "else()\n  add_test(${suite}_NOT_BUILT ${suite}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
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
  # The symbols that keep the registrations of the navigation layer's screens
  # and the cells' SVG renderer (see Talvik/ui/CMakeLists.txt); they must
  # precede the libraries.
  if(TARGET talvik_ui_navigation)
    string(APPEND TALVIK_PC_LIBS " -Wl,--undefined=talvik_navigation_screens")
  endif()
  if(TARGET talvik_ui_cells)
    string(APPEND TALVIK_PC_LIBS " -Wl,--undefined=talvik_svg_renderer")
  endif()
  foreach(lib IN LISTS libs)
    string(APPEND TALVIK_PC_LIBS " -l${lib}")
  endforeach()
  list(REMOVE_DUPLICATES requires)
  list(JOIN requires " " TALVIK_PC_REQUIRES)
  file(RELATIVE_PATH TALVIK_PC_PREFIX "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/talvik.pc.in ${PROJECT_BINARY_DIR}/talvik.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/talvik.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
