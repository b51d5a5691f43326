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
    # The user's own settings folder (a settings file there would be read) stays out of the tests.
    set(environment "QT_QPA_PLATFORM=offscreen" "NUVRO_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
        "NUVRO_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/tests/no-config"
        ${ARG_ENVIRONMENT})
    if(NOT ARG_LABELS)
        set(ARG_LABELS "${name}")
    endif()
    # RESOURCE_LOCK: tests that share it never run at the same time.
    set(lock)
    if(ARG_RESOURCE_LOCK)
        set(lock RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    if(ARG_WHOLE)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ${lock})
        set_property(TEST ${name} PROPERTY ENVIRONMENT "${environment}")
        return()
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        TEST_LIST ${name}_TESTS
        PROPERTIES
            TIMEOUT ${ARG_TIMEOUT}
            ${lock})
    # Lists (several labels, several variables) would pass through the GoogleTest module's own
    # escaping, which differs between CMake versions. CTest reads this file after the discovered
    # tests instead and gives them the lists as written here.
    set(lists_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_lists.cmake")
    file(WRITE "${lists_file}"
        "if(${name}_TESTS)\n"
        "    set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
        "        ENVIRONMENT [==[${environment}]==]\n"
        "        LABELS [==[${ARG_LABELS}]==])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${lists_file}")
    # One target builds what the unit and component tests need, for runs that leave the others out.
    if("unit" IN_LIST ARG_LABELS OR "component" IN_LIST ARG_LABELS)
        if(NOT TARGET nuvro_unit_component_tests)
            add_custom_target(nuvro_unit_component_tests)
            add_dependencies(nuvro_unit_component_tests NuvroAlerts nuvro_mailverbs OrvKillProc)
        endif()
        add_dependencies(nuvro_unit_component_tests ${name})
    endif()
endfunction()
