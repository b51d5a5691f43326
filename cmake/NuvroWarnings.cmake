# Warnings as errors for our own targets; sanitizers for the asan preset.
add_library(nuvro_warnings INTERFACE)
if(MSVC)
    target_compile_options(nuvro_warnings INTERFACE /W4 $<$<BOOL:${NUVRO_WERROR}>:/WX>)
else()
    target_compile_options(nuvro_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow
        $<$<BOOL:${NUVRO_WERROR}>:-Werror>)
endif()
if(NUVRO_SANITIZE)
    target_compile_options(nuvro_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(nuvro_warnings INTERFACE -fsanitize=address,undefined)
endif()

# nuvro_library(name SOURCES ... [PUBLIC ...] [PRIVATE ...]): one static library of a subsystem folder.
# PUBLIC: what its own headers include; PRIVATE: what only its sources use.
function(nuvro_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE} nuvro_warnings)
endfunction()
