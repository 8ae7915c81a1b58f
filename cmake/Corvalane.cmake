# Shared build settings of every target of the tree.

add_library(vl_options INTERFACE)
target_include_directories(vl_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(vl_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
# g++ 12 reports moved-from short std::strings as "maybe uninitialized" once
# it inlines deeply (-O2), inside libstdc++'s own code: a known false positive.
target_compile_options(vl_options INTERFACE $<$<NOT:$<CONFIG:Debug>>:-Wno-maybe-uninitialized>)
# Line tables and function entries in the optimised build as well: stack
# traces of crashes and log contexts name function, file and line there too.
target_compile_options(vl_options INTERFACE $<$<CONFIG:Release>:-g1>)
# Optimised builds: calls between functions of one shared library go straight to the callee
# (and may inline it) instead of through the procedure linkage table: nothing
# in the tree replaces an engine function by one of the same name at load time.
target_compile_options(vl_options INTERFACE $<$<NOT:$<CONFIG:Debug>>:-fno-semantic-interposition>)
if(VL_UNITY)
    # A unity batch includes sources as if they were headers, where g++ warns
    # of classes deriving from types of an unnamed namespace (test fixtures).
    target_compile_options(vl_options INTERFACE -Wno-subobject-linkage)
endif()
if(VL_SANITIZE)
    # Views into binary streams point at unaligned data by design (the stream
    # layout has no padding); x86-64 reads it fine, so the alignment check is off.
    target_compile_options(vl_options INTERFACE -fsanitize=address,undefined -fno-sanitize=alignment -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(vl_options INTERFACE -fsanitize=address,undefined)
endif()
if(VL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VL_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # Everything is instrumented for coverage; only the fuzz targets link libFuzzer's main.
    target_compile_options(vl_options INTERFACE -fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
    target_link_options(vl_options INTERFACE -fsanitize=address)
endif()

# Gives a library the precompiled header of the common standard headers.
function(vl_use_library_pch target)
    if(VL_PCH)
        target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/Library.h)
    endif()
endfunction()

# Collects the sources of the given folders and their sub-folders (relative to
# the current source dir).
function(vl_collect_sources out)
    set(result)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND result ${found})
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per folder of tests, registered with CTest as one test.
#   vl_add_test_area(NAME <name> DIR <folder> LIBS <libs...> [ISOLATED <suites...>])
# Suites named by ISOLATED need a fresh process (they pin process-wide state,
# such as the first type indices of a family): each runs as a CTest test of
# its own, and the area's test leaves them out.
function(vl_add_test_area)
    cmake_parse_arguments(T "" "NAME;DIR" "LIBS;ISOLATED" ${ARGN})
    # The area's suites with those of its sub-folders; helper programs and
    # test plug-ins (folders "helpers" and "plugins") are built on their own.
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${T_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/(helpers|plugins)/")
    if(NOT sources)
        return()
    endif()
    add_executable(${T_NAME} ${sources})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} vl_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    # g++ 12 at -O2 follows inlined test code into branches that cannot run
    # (an in-place shift of a vector that is full, a string concatenation of
    # libstdc++) and reports bounds it cannot prove; the sanitizer build
    # checks those accesses for real.
    target_compile_options(${T_NAME} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Wno-array-bounds -Wno-stringop-overflow -Wno-restrict>)
    if(VL_PCH)
        # Every test program is compiled with the same flags: one header for all.
        target_precompile_headers(${T_NAME} REUSE_FROM vl_test_support)
    endif()
    # Each suite runs in a folder of its own inside the build, so that files it
    # writes relative to the working directory ("../Logs") stay there.
    set(workdir ${CMAKE_BINARY_DIR}/testrun/${T_NAME}/work)
    file(MAKE_DIRECTORY ${workdir})
    set(environment "TZ=UTC;SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
    set(filter)
    foreach(suite IN LISTS T_ISOLATED)
        set(isolated_dir ${CMAKE_BINARY_DIR}/testrun/${T_NAME}.${suite}/work)
        file(MAKE_DIRECTORY ${isolated_dir})
        add_test(NAME ${T_NAME}.${suite} COMMAND ${T_NAME} --gtest_filter=${suite}.* WORKING_DIRECTORY ${isolated_dir})
        set_tests_properties(${T_NAME}.${suite} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 600)
        list(APPEND filter ${suite}.*)
    endforeach()
    if(filter)
        list(JOIN filter ":" filter)
        add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_filter=-${filter} WORKING_DIRECTORY ${workdir})
    else()
        add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${workdir})
    endif()
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 600)
endfunction()
