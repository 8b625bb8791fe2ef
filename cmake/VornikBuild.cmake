# Shared build rules of the Vornik areas.

# Compile options of our own code.
function(vornik_compile_options target)
  # Each function in a section of its own, so that the program's link can lay the functions of
  # its start side by side (vornik_lean_start).
  target_compile_options(${target} PRIVATE -Wall -Wextra -ffunction-sections)
  # The product's own code only: the tests', the tools' and the benchmarks' warnings stay
  # warnings, and outside headers come through -isystem (imported targets), which warns of none.
  get_target_property(folder ${target} SOURCE_DIR)
  file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${folder}")
  string(REGEX REPLACE "/.*" "" top "${folder}")
  if(VORNIK_WERROR AND top IN_LIST VORNIK_AREAS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(VORNIK_SANITIZE)
    # -O1: the sanitizers find the same faults, and the instrumented code compiles in half the time.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -O1)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    set_property(GLOBAL APPEND PROPERTY VORNIK_SANITIZED_TARGETS ${target})
  endif()
  if(VORNIK_SANITIZE_THREAD)
    target_compile_options(${target} PRIVATE -fsanitize=thread -O1 -g)
    target_link_options(${target} PUBLIC -fsanitize=thread)
  endif()
  if(VORNIK_FUZZ)
    # Coverage for libFuzzer in every library a fuzz target links.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# A program whose start is measured (the executable vornik and qlm-read against a Qt hello
# program, vornik-graph's renders against libvips'). It stays position-independent: it reads files from outside, and a fixed address
# would take its randomisation away. What its start costs is mostly the loader's work on its
# 31 MB: the 41,000 relative relocations of its vtables and type records are packed into a
# bitmap (GNU ld's -z pack-relative-relocs: 11 KB the loader walks instead of 1.1 MB of
# entries), and its static initialisers lie in one stretch of the text instead of one page
# fault each across it (GNU ld does that by itself; mold with -z keep-text-section-prefix). A
# program's link drops the sections nothing reaches.
# START_ORDER: a linker script that names the functions of the program's shortest runs
# (scripts/start-order.sh writes it), laid side by side before the rest of the code: each 64 KiB
# of code a run touches costs it a page fault (about 4 us on a virtual machine), and spread
# over the whole text the start's few hundred functions touch 30-odd such windows.
# Not in the sanitized builds, whose runtimes expect the default.
function(vornik_lean_start target)
  cmake_parse_arguments(ARG "" "START_ORDER" "" ${ARGN})
  if(VORNIK_SANITIZE OR VORNIK_SANITIZE_THREAD OR VORNIK_FUZZ)
    return()
  endif()
  if(VORNIK_HAVE_PACKED_RELOCATIONS)
    target_link_options(${target} PRIVATE "-fuse-ld=bfd" "LINKER:-z,pack-relative-relocs")
    if(ARG_START_ORDER)
      # GNU ld's INSERT adds the section to its default script.
      target_link_options(${target} PRIVATE "LINKER:-T,${ARG_START_ORDER}")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${ARG_START_ORDER}")
    endif()
  elseif(VORNIK_HAVE_TEXT_SECTION_PREFIX)
    target_link_options(${target} PRIVATE "LINKER:-z,keep-text-section-prefix")
  endif()
  # A program drops the sections nothing in it reaches: the functions its sections leave unused,
  # and with them vtables, type records and their relocations (`vornik`: 3 MB less code, 30 KB
  # less relocated data, 780 fewer symbol relocations, 12 fewer page faults per run).
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE "LINKER:--gc-sections")
  endif()
  # The loader looks each symbol of every library up through the program's libraries in the
  # order the program names them, trying each one before the one that has it. Named first are
  # the C++ and C libraries, then Qt Core, then the maths and gcc libraries, and the others the
  # program links after them: most look-ups are for the C++ and C libraries' symbols,
  # and Qt Core's large table, tried before them, let many through its filter to the slower
  # comparisons (`--version`: 160,000 instructions fewer than with Qt Core first, which had
  # been 140,000 fewer than Qt Xml first). With --as-needed (the compiler's default here) a
  # library is named where the link first uses it, so these few are named as they come; the
  # libraries named again later on the line add no second entry.
  if(type STREQUAL "EXECUTABLE" AND TARGET Qt6::Core)
    target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed" -lstdc++ -l:libc.so.6
                        "$<TARGET_LINKER_FILE:Qt6::Core>" -l:libm.so.6 -lgcc_s "LINKER:--pop-state")
  endif()
endfunction()

# vornik_link_on_demand(<program> <shared library target>): the program calls the library's
# functions through entry points of its own (cmake/OnDemandEntryPoints.cmake) that open it at
# the first call, and the loader is not told of it: with --as-needed the entry points, defined
# before any library on the line, leave it nothing to supply. For a library that only some
# actions call (`vornik` and Qt Xml: loading it is 3-4 % of a Qt hello program's start). The
# entry points are functions only: a variable of the library would have it named again, which
# the e2e check of the libraries archive-info loads shows.
function(vornik_link_on_demand target library)
  # The entry points are x86-64 code; elsewhere the program names the library for the loader.
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    target_link_libraries(${target} PRIVATE ${library})
    return()
  endif()
  string(MAKE_C_IDENTIFIER "zelk_${target}_${library}" id)
  set(entries "${CMAKE_CURRENT_BINARY_DIR}/${id}_on_demand.cpp")
  set(script "${CMAKE_SOURCE_DIR}/cmake/OnDemandEntryPoints.cmake")
  add_custom_command(OUTPUT "${entries}"
    COMMAND "${CMAKE_COMMAND}" "-DNM=${CMAKE_NM}" "-DLIBRARY=$<TARGET_FILE:${library}>"
            "-DSONAME=$<TARGET_SONAME_FILE_NAME:${library}>" "-DID=${id}" "-DOUTPUT=${entries}" -P "${script}"
    DEPENDS "$<TARGET_FILE:${library}>" "${script}" "${CMAKE_SOURCE_DIR}/cmake/GeneratedSource.cmake"
    COMMENT "Entry points of ${library} opened on demand for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${entries}")
  # Compiled by itself: a new library's entry points compile nothing else again.
  set_source_files_properties("${entries}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}")
  target_link_options(${target} PRIVATE "LINKER:--as-needed")
endfunction()

# A shared object that the program opens by path (the MDL runtime, its image plug-in, the shader
# compiler library): it exports what its version script names and nothing else, leaves nothing
# undefined, lies in bin/plugins/<FOLDER> and is linked for a lean start like the programs
# that open it.
function(vornik_opened_library target)
  cmake_parse_arguments(ARG "" "FOLDER;EXPORTS" "" ${ARGN})
  vornik_compile_options(${target})
  target_compile_options(${target} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${ARG_EXPORTS}" "LINKER:--exclude-libs,ALL"
                      ${VORNIK_NO_UNDEFINED})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${VORNIK_BIN_DIR}/plugins/${ARG_FOLDER}"
    PREFIX ""
    LINK_DEPENDS "${ARG_EXPORTS}")
  vornik_lean_start(${target})
endfunction()

# The test programs that scripts/test.sh runs under the sanitizers (it reads them from
# sanitized-tests.txt of the sanitizer folder). The library code they link compiles at -O1;
# their own test code and the code only the fuzz targets reach, at -O0, which takes far less
# time to compile (one unity batch of vornik_control_qlm: 44 s against 26 s; of krx_tests:
# 103 s against 32 s): the programs and replays take seconds either way, and both levels get
# the same checks. The exception are the libraries of the OPTIMIZED fuzz targets (the MDL
# readers), at -O1 too: at -O0 their inputs take two to three times as long.
set(VORNIK_SANITIZED_TESTS quelm_engine_tests quelm_engine_kernel_tests image_tests krx_tests krx_vulkan_tests
    krx_lavapipe_tests)

# vornik_folder_sources(<out> PATTERNS <pattern>... FOLDERS <folder>... [PATH_ORDER]): the files of
# the given folders (relative to the current source folder, "." for itself) that match the
# patterns, in the order of their file names, as one folder's glob orders them: a file's unity
# batch does not depend on the sub-folder it lies in. PATH_ORDER: in the order of their paths
# instead, as one glob of all the folders orders them (the unity batches those libraries have).
# The one way a library's sources are gathered, headers with them.
function(vornik_folder_sources out)
  cmake_parse_arguments(ARG "PATH_ORDER" "" "PATTERNS;FOLDERS" ${ARGN})
  set(keyed)
  foreach(folder IN LISTS ARG_FOLDERS)
    set(dir "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
    if(folder STREQUAL ".")
      set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    foreach(pattern IN LISTS ARG_PATTERNS)
      file(GLOB found CONFIGURE_DEPENDS "${dir}/${pattern}")
      foreach(path IN LISTS found)
        get_filename_component(name "${path}" NAME)
        if(ARG_PATH_ORDER)
          set(name "${path}")
        endif()
        list(APPEND keyed "${name}|${path}")
      endforeach()
    endforeach()
  endforeach()
  list(SORT keyed)
  list(TRANSFORM keyed REPLACE "^[^|]*[|]" "")
  set(${out} ${keyed} PARENT_SCOPE)
endfunction()

# The targets that the given ones need, themselves included, through every level of their
# links, the object libraries they take objects from and the targets they depend on by hand
# (plug-ins they load).
function(vornik_link_closure out)
  set(closure "")
  set(pending ${ARGN})
  list(LENGTH pending left)
  while(left GREATER 0)
    list(POP_FRONT pending target)
    list(LENGTH pending left)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" target "${target}")
    if(NOT TARGET ${target} OR target IN_LIST closure)
      continue()
    endif()
    list(APPEND closure ${target})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES MANUALLY_ADDED_DEPENDENCIES SOURCES)
      get_target_property(values ${target} ${property})
      if(NOT values)
        continue()
      endif()
      foreach(value IN LISTS values)
        string(REGEX REPLACE "^\\$<TARGET_OBJECTS:(.*)>$" "\\1" value "${value}")
        list(APPEND pending ${value})
      endforeach()
      list(LENGTH pending left)
    endforeach()
  endwhile()
  set(${out} ${closure} PARENT_SCOPE)
endfunction()

function(vornik_sanitizer_levels)
  get_property(optimized GLOBAL PROPERTY VORNIK_OPTIMIZED_FUZZ_TARGETS)
  vornik_link_closure(tested ${VORNIK_SANITIZED_TESTS} ${optimized})
  list(REMOVE_ITEM tested ${VORNIK_SANITIZED_TESTS} ${optimized})
  get_property(targets GLOBAL PROPERTY VORNIK_SANITIZED_TARGETS)
  foreach(target IN LISTS targets)
    if(NOT target IN_LIST tested)
      target_compile_options(${target} PRIVATE -O0)
    endif()
  endforeach()
  string(REPLACE ";" "\n" lines "${VORNIK_SANITIZED_TESTS}")
  file(WRITE "${CMAKE_BINARY_DIR}/sanitized-tests.txt" "${lines}\n")
endfunction()

# The sanitizer folder of scripts/test.sh is a libFuzzer build: the levels hold there too.
if(VORNIK_SANITIZE)
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL vornik_sanitizer_levels)
endif()

# Precompiled headers: the Qt headers for the Qt-based libraries (QT), with GoogleTest's for
# the Qt-based test programs (QT_TEST), GoogleTest's alone for the others (TEST). Not the Qt
# headers for the others: their keyword macros (emit, slots) would meet the tests' names.
# A test program's own code (and its precompiled header) carries no libFuzzer edge counters: no
# fuzzing run reaches it, and every worker of its parallel loops increments the same counter
# bytes (a sanitized test whose nodes loop over every code took 3.2 times the CPU time on 15
# CPUs as on 2).
if(VORNIK_FUZZ)
  set(VORNIK_TEST_CODE_OPTIONS -fno-sanitize=fuzzer-no-link)
endif()
set(VORNIK_PCH_QT_HEADERS <QString> <QStringList> <QList> <QMap> <QHash> <QSharedPointer> <QObject>
    <QVariant> <QDir> <QFileInfo> <memory> <string> <vector> <map> <functional>)
set(VORNIK_PCH_QT_LINKS Qt6::Core)
set(VORNIK_PCH_QT_TEST_HEADERS ${VORNIK_PCH_QT_HEADERS} <gtest/gtest.h>)
set(VORNIK_PCH_QT_TEST_LINKS Qt6::Core GTest::gtest)
set(VORNIK_PCH_TEST_HEADERS <gtest/gtest.h>)
set(VORNIK_PCH_TEST_LINKS GTest::gtest)
# Test programs compile as position-independent executables, unless they link Qt, which makes
# its users' code position-independent as for a library (TEST_PIC): gcc's header must match.
set(VORNIK_PCH_TEST_OPTIONS -fPIE ${VORNIK_TEST_CODE_OPTIONS})
set(VORNIK_PCH_TEST_PIC_HEADERS ${VORNIK_PCH_TEST_HEADERS})
set(VORNIK_PCH_TEST_PIC_LINKS ${VORNIK_PCH_TEST_LINKS})
set(VORNIK_PCH_TEST_PIC_OPTIONS ${VORNIK_TEST_CODE_OPTIONS})
set(VORNIK_PCH_QT_TEST_OPTIONS ${VORNIK_TEST_CODE_OPTIONS})

# vornik_precompiled_headers(<target> QT|QT_TEST|TEST): the target compiles with that set's
# precompiled header. Each set is built once per optimisation level (the test programs have
# their own, and the sanitizer folder two), by a target of its own, vornik_<set>_pch[_<level>],
# and shared by every target that takes it: built for each library, the header cost about
# 7 CPU-s and 100 MB apiece. The sharers' other flags differ only in definitions the header's
# files do not read (gcc checks that, and -Winvalid-pch says when it would not use it; clang
# takes definitions added on the command line). Assigned once every target is defined, after
# the sanitizer folder's levels.
function(vornik_precompiled_headers target set)
  set_property(GLOBAL APPEND PROPERTY VORNIK_PCH_TARGETS "${target}|${set}")
endfunction()

function(vornik_share_precompiled_headers)
  get_property(entries GLOBAL PROPERTY VORNIK_PCH_TARGETS)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 target)
    list(GET entry 1 set)
    if(set STREQUAL "TEST")
      vornik_link_closure(closure ${target})
      if("Qt6::Core" IN_LIST closure)
        set(set TEST_PIC)
      endif()
    endif()
    # Code that keeps Qt's keyword macros out (QT_NO_KEYWORDS) parses the Qt headers itself.
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    if(set MATCHES "^QT" AND "QT_NO_KEYWORDS" IN_LIST definitions)
      continue()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    list(FILTER options INCLUDE REGEX "^-O")
    list(POP_BACK options level)
    string(TOLOWER "vornik_${set}_pch" holder)
    if(level)
      string(REPLACE "-" "_" suffix "${level}")
      string(APPEND holder "${suffix}")
    endif()
    if(NOT TARGET ${holder})
      add_library(${holder} OBJECT "${CMAKE_SOURCE_DIR}/cmake/PrecompiledHeaderHolder.cpp")
      target_link_libraries(${holder} PRIVATE ${VORNIK_PCH_${set}_LINKS})
      vornik_compile_options(${holder})
      target_compile_options(${holder} PRIVATE ${VORNIK_PCH_${set}_OPTIONS} ${level})
      target_precompile_headers(${holder} PRIVATE ${VORNIK_PCH_${set}_HEADERS})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${holder})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL vornik_share_precompiled_headers)

# vornik_library(<name> SOURCES ... [DEPS ...] [QT])
# Defines the static library vornik_<name>; public headers sit beside the sources and are
# included with their path from the source root ("core/log/Log.h"). A Qt-based library
# takes the Qt headers precompiled.
function(vornik_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS" ${ARGN})
  set(target vornik_${name})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  vornik_compile_options(${target})
  if(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    vornik_precompiled_headers(${target} QT)
  endif()
endfunction()

# vornik_test(<name> LABEL <label> SOURCES ... [DEPS ...] [QT])
# One GoogleTest executable; every test in it carries the labels <label> and "unit"
# (or "e2e" when <label> is e2e). Paths reach the tests through the environment
# (VORNIK_TEST_DATA_DIR, VORNIK_BIN_DIR), set by the shared test entry
# (tests/support/TestMain.cpp).
function(vornik_test name)
  cmake_parse_arguments(ARG "QT" "LABEL" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vornik_test_main)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}")
  vornik_compile_options(${name})
  # Test code compiles at -Og, which takes a third to a half less time than the release -O3 and
  # a fifth less than -O1 (a unity batch of e2e_tests: 12 CPU-s against 17); the code under test
  # keeps its own optimisation in the libraries it links, where the tests spend their time.
  target_compile_options(${name} PRIVATE -Og ${VORNIK_TEST_CODE_OPTIONS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    vornik_precompiled_headers(${name} QT_TEST)
  else()
    vornik_precompiled_headers(${name} TEST)
  endif()
  if(ARG_LABEL STREQUAL "e2e")
    set(labels e2e)
  else()
    set(labels ${ARG_LABEL} unit)
  endif()
  # Labels are set after discovery: a list given through PROPERTIES would be flattened.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_LIST ${name}_TESTS)
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_file}"
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()

# vornik_fuzz_target(<name> LABEL <area> SOURCES <files> DEPS <libraries> CORPUS <folders>
#                    [DEFINITIONS <definitions>] [LOADS <targets>] [WHOLE_PROGRAM] [OPTIMIZED])
# A fuzz target: LLVMFuzzerTestOneInput over one reader. Its corpus folders (below tests/data,
# seeds and regression fixtures alike) replay as the test <name>_corpus (label "fuzz"), every
# file once: with VORNIK_FUZZ=ON the target is a libFuzzer program, given the files; otherwise
# the replay main of tests/fuzz runs them. LOADS: plug-ins it loads at run time, built before
# it. The replays run in the sanitizer folder (VORNIK_SANITIZE, which scripts/test.sh builds
# with clang and libFuzzer), except for WHOLE_PROGRAM targets: their reader runs through the
# package controllers and most of the program, which the sanitizer folder would compile again
# for them alone (about half of that folder's build); their corpus replays in the plain build
# instead, with freed and fresh heap blocks filled so that stale reads go wrong loudly. In a
# libFuzzer build they are programs too, built when named (vornik_fuzz_whole_program_targets).
# OPTIMIZED: the library code it links compiles at -O1 in the sanitizer folder, as that of the
# sanitized test programs does (for readers whose inputs take milliseconds each at -O0).
# vornik_fuzz_targets builds the targets that replay in the folder.
if(NOT TARGET vornik_fuzz_targets)
  add_custom_target(vornik_fuzz_targets)
  add_custom_target(vornik_fuzz_whole_program_targets)
endif()
function(vornik_fuzz_target name)
  cmake_parse_arguments(ARG "QT;WHOLE_PROGRAM;OPTIMIZED" "LABEL" "SOURCES;DEPS;CORPUS;DEFINITIONS;LOADS" ${ARGN})
  if(NOT VORNIK_FUZZ AND ((VORNIK_SANITIZE AND ARG_WHOLE_PROGRAM) OR (NOT VORNIK_SANITIZE AND NOT ARG_WHOLE_PROGRAM)))
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests" UNITY_BUILD OFF)
  if(ARG_OPTIMIZED)
    set_property(GLOBAL APPEND PROPERTY VORNIK_OPTIMIZED_FUZZ_TARGETS ${name})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vornik_test_support)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  vornik_compile_options(${name})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  if(ARG_LOADS)
    add_dependencies(${name} ${ARG_LOADS})
  endif()
  list(TRANSFORM ARG_CORPUS PREPEND "${CMAKE_SOURCE_DIR}/tests/data/")
  if(VORNIK_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    if(ARG_WHOLE_PROGRAM)
      add_dependencies(vornik_fuzz_whole_program_targets ${name})
      return()
    endif()
    # Given files, libFuzzer runs each once, whole; the list is read again when files come or go.
    set(inputs "")
    foreach(corpus IN LISTS ARG_CORPUS)
      file(GLOB files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${corpus}/*")
      list(SORT files)
      list(APPEND inputs ${files})
    endforeach()
    add_test(NAME ${name}_corpus COMMAND ${name} ${inputs})
  else()
    target_link_libraries(${name} PRIVATE vornik_fuzz_replay)
    add_test(NAME ${name}_corpus COMMAND ${name} ${ARG_CORPUS})
  endif()
  add_dependencies(vornik_fuzz_targets ${name})
  set_tests_properties(${name}_corpus PROPERTIES LABELS "${ARG_LABEL};unit;fuzz")
  if(ARG_WHOLE_PROGRAM)
    set_tests_properties(${name}_corpus PROPERTIES ENVIRONMENT "MALLOC_PERTURB_=165")
  endif()
endfunction()

# vornik_test_environment(<name> <VAR=value>...)
# Sets environment variables for every test of the program <name> made by vornik_test; like
# the labels, they are set after discovery.
function(vornik_test_environment name)
  set(environment_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${environment_file}"
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${ARGN}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${environment_file}")
endfunction()
