# Common settings for every target of the project: warnings, and the sanitizers when asked.
add_compile_options(-Wall -Wextra)
if(QUINDOVA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QUINDOVA_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# quindova_add_test(NAME name SOURCES ... LIBS ... [ENV VAR=value ...]): one GoogleTest
# program, each of its tests registered with CTest and run with the variables of ENV set.
# Every test program gets the shared test helpers (testsupport/).
function(quindova_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} quindova_testsupport GTest::gtest
                                          GTest::gtest_main)
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 TEST_LIST ${T_NAME}_TESTS)
  if(T_ENV)
    # gtest_discover_tests passes its PROPERTIES on word by word, so a list of variables
    # would arrive as separate property names. CTest reads this script after the discovered
    # tests instead, and it sets the whole list on them at once.
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_environment.cmake")
    file(WRITE "${script}"
         "if(${T_NAME}_TESTS)\n"
         "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES ENVIRONMENT [==[${T_ENV}]==])\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
endfunction()
