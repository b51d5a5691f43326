include(GoogleTest)

# nuvro_test(name SOURCES ... LIBS ... [LABELS ...] [ENVIRONMENT ...] [RESOURCE_LOCK name] [WHOLE]):
# one GoogleTest executable, each test registered with CTest under its own name; with WHOLE, the
# executable is one CTest test (for programs whose tests share costly servers it starts once).
# Tests run on Qt's offscreen platform unless they bring a display of their own.
function(nuvro_test name)
    cmake_parse_arguments(ARG "WHOLE" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock nuvro_warnings)
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    # Lists (several labels, several variables) must reach the discovered tests whole. CMake 3.25's
    # GoogleTest module unescapes the properties on several passes; a separator written with seven
    # backslashes before it arrives at set_tests_properties as a list separator again.
    # The user's own settings folder (a settings file there would be read) stays out of the tests.
    set(environment "QT_QPA_PLATFORM=offscreen" "NUVRO_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
        "NUVRO_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/tests/no-config"
        ${ARG_ENVIRONMENT})
    # An empty LABELS value would swallow the property name after it.
    if(NOT ARG_LABELS)
        set(ARG_LABELS "${name}")
    endif()
    set(environment_list "${environment}")
    set(escaped_separator "\\\\\\\\\\\\\\;")
    string(REPLACE ";" "${escaped_separator}" environment "${environment}")
    string(REPLACE ";" "${escaped_separator}" labels "${ARG_LABELS}")
    # RESOURCE_LOCK: tests that share it never run at the same time.
    set(lock)
    if(ARG_RESOURCE_LOCK)
        set(lock RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    if(ARG_WHOLE)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ${lock})
        set_property(TEST ${name} PROPERTY ENVIRONMENT "${environment_list}")
        return()
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES
            LABELS "${labels}"
            TIMEOUT ${ARG_TIMEOUT}
            ENVIRONMENT "${environment}"
            ${lock})
endfunction()
