# One library per folder: every unit (header/source pair) in the folder is part of it,
# so adding a unit needs no edit here.
function(cln_folder_library name kind)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} ${kind} ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  cln_precompile_platform(${name})
endfunction()

# The standard and platform headers nearly every unit includes, compiled once per target.
function(cln_precompile_platform target)
  if(CLN_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE
      <algorithm> <functional> <map> <memory> <string> <string_view> <vector>
      "${PROJECT_SOURCE_DIR}/platform/rtl/Variant.h"
      "${PROJECT_SOURCE_DIR}/platform/rtl/SysUtils.h"
      "${PROJECT_SOURCE_DIR}/platform/components/Classes.h")
  endif()
endfunction()

# One test program per source folder, from every *Test.cpp in the matching tests/ folder.
function(cln_folder_tests name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} platform_testing
    GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  if(CLN_PRECOMPILED_HEADERS)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>
      <algorithm> <functional> <map> <memory> <string> <vector>
      "${PROJECT_SOURCE_DIR}/platform/rtl/Variant.h"
      "${PROJECT_SOURCE_DIR}/platform/components/Classes.h")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "CLN_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
