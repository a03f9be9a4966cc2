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

# smsvantor_add_test(<name> LABELS <labels...> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable, registered as one CTest test that runs on the offscreen Qt platform
# in a fixed time zone and locale.
function(smsvantor_add_test name)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Berlin;LC_ALL=C.UTF-8;LANG=C.UTF-8")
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
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Berlin;LC_ALL=C.UTF-8;LANG=C.UTF-8")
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
function(smsvantor_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
