# Fails when a file includes a file of the repository outside the directories
# it may see. Run by the build (talvik_check_walls in TalvikTargets.cmake):
#   cmake -DCONFIG=<name>.walls.cmake -DSTAMP=<name>.walls.stamp -P CheckLayerWalls.cmake
# CONFIG sets NAME, ROOT (the source root), SEES (the directories it may
# include, relative to ROOT), LAYERS (every layer directory) and FILES.
cmake_minimum_required(VERSION 3.25)
include(${CONFIG})

# The directory that owns a path is the longest of SEES and LAYERS it lies in;
# the path may be included when that directory is one of SEES.
function(owner_is_seen out path)
  set(best "")
  foreach(dir IN LISTS SEES LAYERS)
    string(LENGTH "${dir}" length)
    string(LENGTH "${best}" bestLength)
    if(length GREATER bestLength)
      string(FIND "${path}" "${dir}/" at)
      if(at EQUAL 0)
        set(best "${dir}")
      endif()
    endif()
  endforeach()
  if(best AND best IN_LIST SEES)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# 1-based line of the first line of <file> that reads <text>.
function(line_number out file text)
  file(READ "${file}" content)
  string(FIND "${content}" "${text}" at)
  string(SUBSTRING "${content}" 0 ${at} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks count)
  math(EXPR line "${count} + 1")
  set(${out} ${line} PARENT_SCOPE)
endfunction()

set(failures "")
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  get_filename_component(here "${file}" DIRECTORY)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "include[ \t]*([<\"])([^>\"]+)")
      continue()
    endif()
    set(included "${CMAKE_MATCH_2}")
    # Where the compiler finds it: beside the file for "...", else from the root.
    if(CMAKE_MATCH_1 STREQUAL "\"" AND EXISTS "${here}/${included}")
      set(path "${here}/${included}")
    elseif(EXISTS "${ROOT}/${included}")
      set(path "${ROOT}/${included}")
    else()
      continue()  # a system or third-party header
    endif()
    cmake_path(NORMAL_PATH path)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${ROOT}")
    if(path MATCHES "^\\.\\./")
      continue()
    endif()
    get_filename_component(directory "${path}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "seen_${directory}" memo)
    if(NOT DEFINED ${memo})
      owner_is_seen(${memo} "${path}")
    endif()
    if(NOT ${memo})
      line_number(at "${file}" "${line}")
      file(RELATIVE_PATH shown "${ROOT}" "${file}")
      list(APPEND failures "${shown}:${at}: includes ${included}")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  list(JOIN SEES ", " seen)
  message(FATAL_ERROR "${NAME} includes a layer it does not link:\n  ${text}\n"
    "It sees only ${seen}. A layer includes its own headers and those of the "
    "libraries below it that it links (DEPS of talvik_add_library); a lower layer "
    "that needs a higher one declares an interface the higher one implements.")
endif()
file(TOUCH "${STAMP}")
