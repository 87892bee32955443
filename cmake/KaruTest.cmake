# karu_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# Adds one GoogleTest executable and registers it with CTest. Tests labelled
# "concurrency" are also built in the ThreadSanitizer tree; in that tree
# (KARU_TEST_SET=concurrency) all other tests are skipped.
function(karu_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(KARU_TEST_SET STREQUAL "concurrency" AND NOT "concurrency" IN_LIST T_LABELS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE
    KARU_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KARU_AGENT_BINARY="$<TARGET_FILE:karu-monitor-agent>")
  add_dependencies(${T_NAME} karu-monitor-agent)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
endfunction()
