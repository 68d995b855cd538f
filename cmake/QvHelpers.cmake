# Adds every direct sub-folder of DIR that holds a CMakeLists.txt, recursing
# into folders that only group others.
function(qv_add_subdirectories dir)
  set(base ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  if(NOT IS_DIRECTORY ${base})
    return()
  endif()
  if(EXISTS ${base}/CMakeLists.txt)
    add_subdirectory(${base} ${CMAKE_CURRENT_BINARY_DIR}/${dir})
    return()
  endif()
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${base}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child})
      qv_add_subdirectories(${child})
    endif()
  endforeach()
endfunction()

# qv_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [QT])
# One GoogleTest executable registered with CTest. QT runs it on the
# offscreen platform.
function(qv_add_test name)
  cmake_parse_arguments(T "QT" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Every test program's user folders are scratch folders of its own.
  if(NOT TARGET qv_test_user_folders)
    add_library(qv_test_user_folders OBJECT ${CMAKE_SOURCE_DIR}/tests/support/user_folders.cpp)
    target_include_directories(qv_test_user_folders PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(qv_test_user_folders PRIVATE GTest::gtest qv_files)
  endif()
  target_link_libraries(${name} PRIVATE qv_test_user_folders)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Test programs are debugged from a Debug tree, not this optimised one: line
  # tables (file and line in every backtrace and sanitizer report) cost a
  # third less compile time than full debug information, and -O1 about half
  # the time of -O2 again. The code under test keeps the tree's -O2; only the
  # test bodies, which run once, are optimised less.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
  target_compile_definitions(${name} PRIVATE QV_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
                                             QV_PROGRAM_DIR="${QV_PROGRAM_DIR}")
  # One value per property: a list would not survive test discovery.
  set(qpa "QV_TEST_TMP=set:${CMAKE_BINARY_DIR}/testtmp")
  if(T_QT)
    set(qpa "QT_QPA_PLATFORM=set:offscreen")
  endif()
  # The labels as one ("sonic,threads"): a list would lose all but its first,
  # and ctest -L matches a label by a pattern, so each name still selects it.
  string(JOIN "," labels ${T_LABELS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QV_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp"
                                  ENVIRONMENT_MODIFICATION "${qpa}" LABELS "${labels}")
endfunction()

# qv_add_fuzzer(NAME SOURCES ... LIBS ... [SEEDS files...]): a libFuzzer
# target, built only in the clang fuzzing build (QV_FUZZ). Seed files are
# copied into fuzzers/NAME.seeds, where the test command starts the fuzzer from.
function(qv_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  if(NOT QV_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  if(NOT TARGET all-fuzzers)
    add_custom_target(all-fuzzers)
  endif()
  add_dependencies(all-fuzzers ${name})
  if(F_SEEDS)
    file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/fuzzers/${name}.seeds)
    file(COPY ${F_SEEDS} DESTINATION ${CMAKE_BINARY_DIR}/fuzzers/${name}.seeds)
  endif()
endfunction()

# qv_add_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program.
function(qv_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# qv_add_program_target(NAME): a target that builds the program folder and
# the tools beside it (every executable, shared library and generated file
# outside tests/, bench/ and fuzz/), without the tests, benchmarks and
# fuzzers, so that starting the program waits for nothing else.
function(qv_add_program_target name)
  set(wanted)
  _qv_targets(targets SKIP "^${CMAKE_SOURCE_DIR}/(tests|bench|fuzz)(/|$)")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|UTILITY)$")
      list(APPEND wanted ${t})
    endif()
  endforeach()
  add_custom_target(${name})
  if(wanted)
    add_dependencies(${name} ${wanted})
  endif()
endfunction()

# qv_trim_automoc(): turns AUTOMOC off for every target none of whose sources
# (nor any header beside them) declares a Qt meta-object or includes moc
# output. For those targets AUTOMOC only scans files and compiles an empty
# translation unit, a step each in every build tree; for the few that do need
# moc nothing changes. Sources that do not exist yet (generated ones) keep
# AUTOMOC on.
function(qv_trim_automoc)
  _qv_targets(targets)
  foreach(t ${targets})
    get_target_property(automoc ${t} AUTOMOC)
    if(NOT automoc)
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    get_target_property(source_dir ${t} SOURCE_DIR)
    set(needs_moc FALSE)
    set(scanned)
    foreach(src ${sources})
      if(src MATCHES "\\$<")
        set(needs_moc TRUE)
        break()
      endif()
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
      if(NOT EXISTS ${path})
        set(needs_moc TRUE)
        break()
      endif()
      cmake_path(GET path PARENT_PATH folder)
      file(GLOB headers ${folder}/*.h ${folder}/*.hpp)
      foreach(file ${path} ${headers})
        if(file IN_LIST scanned)
          continue()
        endif()
        list(APPEND scanned ${file})
        file(STRINGS ${file} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|moc_|\\.moc\"")
        if(hits)
          set(needs_moc TRUE)
          break()
        endif()
      endforeach()
      if(needs_moc)
        break()
      endif()
    endforeach()
    if(NOT needs_moc)
      set_property(TARGET ${t} PROPERTY AUTOMOC OFF)
    endif()
  endforeach()
endfunction()

# qv_unity_alone(FILES...): sources of this folder that a unity build
# (QV_UNITY) compiles on their own: a name of their own file (an anonymous
# namespace, a fixture) is also used by another source of the same target.
function(qv_unity_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# qv_share_precompiled_headers(): in a unity tree (QV_UNITY) built with GCC,
# every C++ target that compiles against Qt Widgets takes one shared
# precompiled header of the Qt and standard headers it parses (with
# GoogleTest for the test programs). Most targets are a single unity batch,
# and each of those, and each target's moc output, parsed the Qt headers
# again: about 8 CPU seconds a batch under the sanitizers, where loading the
# precompiled header takes about half that. Targets without Qt gain nothing
# from one (their batches are mostly code generation) and go without. GCC
# falls back to the header text where a precompiled one does not fit, so the
# choice costs time, never correctness. Clang rejects a precompiled header
# built with other definitions, so its trees (the fuzzers) go without.
function(qv_share_precompiled_headers)
  if(NOT QV_UNITY OR NOT QV_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT TARGET Qt6::Widgets)
    return()
  endif()
  set(std <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstring> <deque>
          <functional> <map> <memory> <mutex> <optional> <sstream> <string> <string_view> <thread>
          <unordered_map> <utility> <variant> <vector>)
  set(qt <QApplication> <QDialog> <QImage> <QObject> <QPainter> <QPointer> <QString> <QTimer> <QWidget>)
  set(gtest <gtest/gtest.h> <gmock/gmock.h>)
  set(donor_source ${CMAKE_BINARY_DIR}/qv_pch/donor.cpp)
  file(WRITE ${donor_source}.in "// Compiled only for its precompiled header.\n")
  configure_file(${donor_source}.in ${donor_source} COPYONLY)
  # Position-independent code as the libraries and every program that links
  # Qt (Qt asks for it): a flag the precompiled header must share.
  add_library(qv_pch_qt OBJECT ${donor_source})
  target_link_libraries(qv_pch_qt PRIVATE Qt6::Widgets)
  target_precompile_headers(qv_pch_qt PRIVATE ${std} ${qt})
  add_library(qv_pch_qt_test OBJECT ${donor_source})
  target_link_libraries(qv_pch_qt_test PRIVATE Qt6::Widgets GTest::gtest GTest::gmock)
  target_precompile_headers(qv_pch_qt_test PRIVATE ${std} ${qt} ${gtest})
  # The test programs' own optimisation (qv_add_test).
  target_compile_options(qv_pch_qt_test PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
  set_target_properties(qv_pch_qt qv_pch_qt_test PROPERTIES AUTOMOC OFF)
  _qv_targets(targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR t MATCHES "^qv_pch_")
      continue()
    endif()
    # Only targets of C++ alone: a C source would look for a C header.
    get_target_property(sources ${t} SOURCES)
    set(cxx FALSE)
    set(c FALSE)
    foreach(src ${sources})
      if(src MATCHES "\\.c$")
        set(c TRUE)
      elseif(src MATCHES "\\.(cpp|cc|cxx)$")
        set(cxx TRUE)
      endif()
    endforeach()
    if(c OR NOT cxx)
      continue()
    endif()
    _qv_links(${t} widgets "Qt6::Widgets")
    if(NOT widgets)
      continue()
    endif()
    _qv_links(${t} gtest "GTest::gtest;GTest::gmock;GTest::gtest_main;GTest::GTest;GTest::Main")
    if(gtest)
      target_precompile_headers(${t} REUSE_FROM qv_pch_qt_test)
    else()
      target_precompile_headers(${t} REUSE_FROM qv_pch_qt)
    endif()
  endforeach()
endfunction()

# _qv_links(TARGET OUT WANTED): OUT is true when TARGET links one of WANTED
# directly, or through the public interface of a target it links.
function(_qv_links target out wanted)
  set(seen)
  set(queue ${target})
  set(first TRUE)
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    set(libs)
    if(first)
      get_target_property(libs ${t} LINK_LIBRARIES)
      set(first FALSE)
    else()
      get_target_property(imported ${t} IMPORTED)
      if(NOT imported)
        get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
      endif()
    endif()
    foreach(lib ${libs})
      if(lib IN_LIST wanted)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
      if(NOT lib MATCHES "\\$<")
        list(APPEND queue ${lib})
      endif()
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# _qv_targets(OUT [SKIP REGEX]): every target of the build, folder by folder
# from the top; a folder whose path matches SKIP is left out with all below it.
function(_qv_targets out)
  cmake_parse_arguments(A "" "SKIP" "" ${ARGN})
  set(all)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
      if(NOT A_SKIP OR NOT sub MATCHES "${A_SKIP}")
        list(APPEND dirs ${sub})
      endif()
    endforeach()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND all ${targets})
  endwhile()
  set(${out} ${all} PARENT_SCOPE)
endfunction()
