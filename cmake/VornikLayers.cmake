# What scripts/check-layering.py reads of the build: the file API's code model (every target's
# sources, include folders and dependencies), which CMake writes when a query asks for it, and
# vornik-layers.json beside it, which holds what the code model leaves out: the source folder,
# the top-level folders in their order (VORNIK_AREAS) and the root folder's build settings
# (VORNIK_BUILD_SETTINGS), each target's own links and the links it passes on to its users
# (the code model names every dependency, passed on or not, and precompiled headers taken from
# another target among them), the targets whose objects it is built of, and the folder and
# include folders of the INTERFACE libraries (the code model leaves out those that list no
# sources). It is written when the build is generated, with the generator expressions of those
# lists evaluated. scripts/check-class-names.py reads the source folder and the areas from it.

# CMake reads the queries before it reads this file: scripts/env.sh puts the query in place
# before the first configure, this line keeps it for every later one.
file(WRITE "${CMAKE_BINARY_DIR}/.cmake/api/v1/query/codemodel-v2" "")

# A JSON string of the given text.
function(vornik_json_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# A JSON array of the given strings.
function(vornik_json_array out)
  set(items "")
  foreach(item IN LISTS ARGN)
    vornik_json_string(item "${item}")
    list(APPEND items "${item}")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

# The targets defined in a folder and every folder below it.
function(vornik_folder_targets out folder)
  get_property(found DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    vornik_folder_targets(below "${child}")
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A JSON array of what a list of the target's, generator expressions in it included, comes to
# in the build: the list is kept in a property of the target and evaluated where it is written.
function(vornik_json_evaluated out target property list)
  set_property(TARGET ${target} PROPERTY ${property} "${list}")
  set(${out} "[\"$<JOIN:$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},${property}>>,\", \">\"]"
      PARENT_SCOPE)
endfunction()

function(vornik_write_layers)
  vornik_folder_targets(targets "${CMAKE_SOURCE_DIR}")
  vornik_json_array(areas ${VORNIK_AREAS})
  vornik_json_array(settings ${VORNIK_BUILD_SETTINGS})
  set(body "")
  set(separator "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(folder ${target} SOURCE_DIR)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(passed ${target} INTERFACE_LINK_LIBRARIES)
    get_target_property(sources ${target} SOURCES)
    get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(list IN ITEMS links passed sources includes)
      if(NOT ${list})
        set(${list} "")
      endif()
    endforeach()
    # Links and objects are written as the build takes them: a link or a $<TARGET_OBJECTS:...>
    # inside a condition ($<$<PLATFORM_ID:Linux>:...>, $<BUILD_INTERFACE:...>) counts where the
    # condition holds. A static library passes its private links on for the link alone
    # ($<LINK_ONLY:...>), which is no usage requirement; the objects it is built of are marked
    # so that they stand apart from its files once evaluated.
    string(REPLACE "$<LINK_ONLY:" "$<0:" passed "${passed}")
    string(REPLACE "$<TARGET_OBJECTS:" "$<1:vornik-objects:" objects "${sources}")
    vornik_json_evaluated(links ${target} VORNIK_LAYERS_LINKS "${links}")
    vornik_json_evaluated(passed ${target} VORNIK_LAYERS_PASSES "${passed}")
    vornik_json_evaluated(objects ${target} VORNIK_LAYERS_SOURCES "${objects}")
    set(entry "\"${target}\": {\"type\": \"${type}\", \"folder\": \"${folder}\", \"links\": ${links}, \"passes\": ${passed}, \"objects\": ${objects}")
    if(type STREQUAL "INTERFACE_LIBRARY")
      # Its own include folders, and those its users get (of what it links too), which its
      # headers are read with.
      vornik_json_evaluated(includes ${target} VORNIK_LAYERS_INCLUDES "${includes}")
      string(APPEND entry ", \"includes\": ${includes}, \"include_path\": "
             "[\"$<JOIN:$<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>,\", \">\"]")
    endif()
    string(APPEND body "${separator}  ${entry}}")
    set(separator ",\n")
  endforeach()
  vornik_json_string(source "${CMAKE_SOURCE_DIR}")
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/vornik-layers.json"
    CONTENT "{\"source\": ${source}, \"areas\": ${areas}, \"settings\": ${settings}, \"targets\": {\n${body}\n}}\n")
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL vornik_write_layers)
