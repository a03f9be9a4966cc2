# smsvantor_subdirectories(<list of names>): add each listed sub-folder that has a CMakeLists.txt.
macro(smsvantor_subdirectories)
  foreach(_sub ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_sub}/CMakeLists.txt)
      add_subdirectory(${_sub})
    endif()
  endforeach()
endmacro()

# smsvantor_all_subdirectories(): add every sub-folder that has a CMakeLists.txt (the client's
# areas only when the client is built).
macro(smsvantor_all_subdirectories)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child ${_children})
    if(NOT SMSVANTOR_BUILD_CLIENT AND _child IN_LIST SMSVANTOR_CLIENT_AREAS)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# smsvantor_test_timeout(<test> <seconds>): the longest the test may run before CTest stops it; a
# sanitizer build gets three times as long (its code runs several times slower, the more so on a
# loaded machine), so that the bound stops a hang, not a slow machine.
function(smsvantor_test_timeout test seconds)
  if(SMSVANTOR_SANITIZE)
    math(EXPR seconds "${seconds} * 3")
  endif()
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
endfunction()

# smsvantor_add_test(<name> [OWN_CODE_RUNS] LABELS <labels...> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable, registered as one CTest test that runs on the offscreen Qt platform
# in a fixed time zone and locale. OWN_CODE_RUNS: the test spends its time in its own code (a
# reference model it checks against), so its sources keep the build type's optimization whatever
# SMSVANTOR_TEST_OPTIMIZE says (and go without the shared precompiled headers, made at that level).
function(smsvantor_add_test name)
  cmake_parse_arguments(T "OWN_CODE_RUNS" "" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  smsvantor_links(widgets Qt6::Widgets ${T_LIBS})
  smsvantor_links(core Qt6::Core ${T_LIBS})
  if(SMSVANTOR_TEST_OPTIMIZE AND T_OWN_CODE_RUNS)
    set(widgets FALSE)
    set(core FALSE)
  elseif(SMSVANTOR_TEST_OPTIMIZE)
    target_compile_options(${name} PRIVATE ${SMSVANTOR_TEST_OPTIMIZE})
  endif()
  if(widgets)
    smsvantor_precompile_headers(${name} test)
  elseif(core)
    smsvantor_precompile_headers(${name} test_core)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Berlin;LC_ALL=C.UTF-8;LANG=C.UTF-8")
  smsvantor_test_timeout(${name} 600)
endfunction()

# smsvantor_add_permission_test(<test target> <gtest filter>)
# The cases of a test that need file permissions to hold (an unreadable or read-only file), once
# more as root without the capabilities that pass over them (CI runs as root); skipped otherwise.
function(smsvantor_add_permission_test target filter)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/permissions)
  add_test(NAME ${target}_with_permissions
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/permissions/RunWithPermissions.sh $<TARGET_FILE:${target}> ${filter})
  get_test_property(${target} LABELS labels)
  set_tests_properties(${target}_with_permissions PROPERTIES
    LABELS "${labels}"
    SKIP_RETURN_CODE 77
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Berlin;LC_ALL=C.UTF-8;LANG=C.UTF-8")
  smsvantor_test_timeout(${target}_with_permissions 300)
endfunction()

# smsvantor_add_window_tests(<area> LIBS <targets...>)
# The tests of one area of the client's windows: every <Name>Test.cpp of the folder is one test
# executable <area>_<Name> (automoc on) linked with LIBS, the database fixtures and the gateway
# simulator; support/*.cpp, when the folder has it, becomes <area>_test_support, linked into each.
function(smsvantor_add_window_tests area)
  cmake_parse_arguments(W "" "" "LIBS" ${ARGN})
  set(libs ${W_LIBS} tests_db_fixtures)
  if(TARGET gateway_sim)
    list(APPEND libs gateway_sim)
  endif()
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  if(support)
    add_library(${area}_test_support STATIC ${support})
    target_include_directories(${area}_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
    target_link_libraries(${area}_test_support PUBLIC ${libs} GTest::gtest)
    list(APPEND libs ${area}_test_support)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    smsvantor_add_test(${area}_${name} LABELS client SOURCES ${src} LIBS ${libs})
    set_target_properties(${area}_${name} PROPERTIES AUTOMOC ON)
  endforeach()
endfunction()

# smsvantor_add_bench(<name> SOURCES <files...> LIBS <targets...>)
# Built where they run: by scripts/bench (or the target "benchmarks"), not by a plain build.
function(smsvantor_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${B_SOURCES})
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# Precompiled headers: the Qt, GoogleTest and standard headers that nearly every source of the
# client and of the tests includes, compiled once per kind of target and reused by every target of
# that kind (REUSE_FROM needs the same compiler flags: the libraries are position-independent code,
# the test programs position-independent executables, so each kind has a host target of its own).
# Off for the fuzz build: clang refuses a header compiled without the fuzzer's coverage flags.
option(SMSVANTOR_PCH "Precompile the common Qt, GoogleTest and standard headers" ON)
set(SMSVANTOR_PCH_STD <algorithm> <array> <cstdint> <functional> <map> <memory> <optional> <set>
  <string> <utility> <vector>)
set(SMSVANTOR_PCH_QT_CORE <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject>
  <QString> <QStringList> <QTemporaryDir> <QVariant>)
set(SMSVANTOR_PCH_QT_WIDGETS <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGroupBox>
  <QKeyEvent> <QLabel> <QLineEdit> <QPushButton> <QWidget>)

# smsvantor_precompile_headers(<target> <kind>): kind is lib (a client library), test (a test
# program of the client's windows) or test_core (a test program without Qt Widgets).
function(smsvantor_precompile_headers target kind)
  if(NOT SMSVANTOR_PCH OR SMSVANTOR_FUZZ)
    return()
  endif()
  set(host smsvantor_pch_${kind})
  if(NOT TARGET ${host})
    set(source ${CMAKE_BINARY_DIR}/smsvantor_pch/${kind}.cpp)
    set(headers ${SMSVANTOR_PCH_STD} ${SMSVANTOR_PCH_QT_CORE})
    if(kind STREQUAL "lib")
      file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled headers of the client's libraries.\n")
      add_library(${host} OBJECT ${source})
      target_link_libraries(${host} PRIVATE Qt6::Widgets)
      list(APPEND headers ${SMSVANTOR_PCH_QT_WIDGETS})
    else()
      file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
      add_executable(${host} ${source})
      if(SMSVANTOR_TEST_OPTIMIZE)
        target_compile_options(${host} PRIVATE ${SMSVANTOR_TEST_OPTIMIZE})
      endif()
      list(APPEND headers <gtest/gtest.h>)
      if(kind STREQUAL "test")
        target_link_libraries(${host} PRIVATE Qt6::Widgets GTest::gtest)
        list(APPEND headers ${SMSVANTOR_PCH_QT_WIDGETS})
      else()
        target_link_libraries(${host} PRIVATE Qt6::Core GTest::gtest)
      endif()
    endif()
    target_precompile_headers(${host} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# smsvantor_links(<result> <library> <targets...>): whether linking the targets brings in the
# library (the precompiled headers of a kind need its headers and compile definitions).
function(smsvantor_links result wanted)
  set(queue ${ARGN})
  set(seen "")
  set(${result} FALSE PARENT_SCOPE)
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item STREQUAL wanted)
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
    if(TARGET ${item})
      get_target_property(imported ${item} IMPORTED)
      if(NOT imported)
        get_target_property(deps ${item} INTERFACE_LINK_LIBRARIES)
        if(deps)
          list(APPEND queue ${deps})
        endif()
      endif()
    endif()
  endwhile()
endfunction()

# smsvantor_library_build_settings(): every library of the project (the folders below the current
# one) that compiles against Qt Widgets uses the shared precompiled headers of the client's
# libraries; with SMSVANTOR_UNITY every library compiles its sources in batches.
function(smsvantor_library_build_settings)
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC|SHARED|OBJECT)_LIBRARY$" OR target MATCHES "^smsvantor_pch_")
        continue()
      endif()
      if(SMSVANTOR_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
      endif()
      get_target_property(links ${target} LINK_LIBRARIES)
      if(links)
        smsvantor_links(widgets Qt6::Widgets ${links})
        if(widgets)
          smsvantor_precompile_headers(${target} lib)
        endif()
      endif()
    endforeach()
  endwhile()
endfunction()
