# Adds area folders and their test folders. A folder takes part once it has a
# CMakeLists.txt, so new areas need no edit here.
function(morvex_add_area dir)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${dir})
        if(MORVEX_BUILD_TESTS AND EXISTS ${CMAKE_SOURCE_DIR}/tests/${dir}/CMakeLists.txt)
            add_subdirectory(tests/${dir} ${CMAKE_BINARY_DIR}/tests/${dir})
        endif()
    endif()
endfunction()

function(morvex_add_areas)
    cmake_parse_arguments(ARG "" "" "GROUPS;FOLDERS" ${ARGN})
    foreach(group IN LISTS ARG_GROUPS)
        file(GLOB children RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${group}/*)
        list(SORT children)
        foreach(child IN LISTS children)
            if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${child})
                morvex_add_area(${child})
            endif()
        endforeach()
    endforeach()
    foreach(folder IN LISTS ARG_FOLDERS)
        morvex_add_area(${folder})
    endforeach()
endfunction()

# morvex_test(<name> SOURCES ... LIBS ... [GPU_DRIVER] [WINDOW]): one GoogleTest
# executable whose cases CTest discovers one by one. In the address-sanitizer
# build, leaks that system libraries keep until exit are suppressed; GPU_DRIVER
# tests load the Vulkan driver, which is unloaded before the leak check runs and
# so cannot be named in a suppression: their leak check is off. In the
# thread-sanitizer build, races inside uninstrumented system libraries (the
# software driver, GLib under the file dialogs) are suppressed for every test.
# WINDOW tests read their window back from the shared X server, which gives
# whatever lies on top of it: they run alone, so that no other test's window
# covers it. Tests that start an X server of their own
# (morvex_test/private_x_server.h) need no marking and run beside the others.
function(morvex_test name)
    cmake_parse_arguments(ARG "GPU_DRIVER;WINDOW" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} morvex_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    set(environment "")
    if(MORVEX_SANITIZE STREQUAL "address")
        set(environment "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
        if(ARG_GPU_DRIVER)
            set(environment "ASAN_OPTIONS=detect_leaks=0")
        endif()
    elseif(MORVEX_SANITIZE STREQUAL "thread")
        set(environment "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp:print_suppressions=0")
    endif()
    set(properties TIMEOUT 300)
    if(environment)
        list(APPEND properties ENVIRONMENT "${environment}")
    endif()
    if(ARG_WINDOW)
        list(APPEND properties RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES ${properties})
endfunction()

# morvex_benchmark(<name> SOURCES ... LIBS ...): a Google Benchmark executable,
# built with the tests but never run by CTest.
function(morvex_benchmark name)
    if(NOT MORVEX_BUILD_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
