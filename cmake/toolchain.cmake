# Compiler settings shared by every target. Game and audio arithmetic must match
# the N64 to the last bit, so floating-point contraction and fast-math stay off
# and no host-specific instruction set is chosen.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)

if(MORVEX_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(MORVEX_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT MORVEX_SANITIZE STREQUAL "")
    message(FATAL_ERROR "MORVEX_SANITIZE must be empty, 'address' or 'thread'")
endif()

find_package(Threads REQUIRED)
