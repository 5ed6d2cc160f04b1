# Builds a small project of two programs that include one library file, with
# the functions of cmake/shader_programs.cmake, then edits one file at a time:
# a build with nothing changed must have nothing to do, and an edit must
# compile again exactly the programs that read the edited file. Usage:
#   cmake -DROOT=<source root> -DWORK=<scratch folder> -DNINJA=<ninja> -P shader_build_check.cmake
# Prints "shader build check passed" or what went wrong, and fails then.
cmake_minimum_required(VERSION 3.25)

set(tree ${WORK}/shader_build)
file(REMOVE_RECURSE ${tree})
file(WRITE ${tree}/shaders/lib/colour.glsl "vec4 baseColour() { return vec4(1.0, 0.5, 0.25, 1.0); }\n")
foreach(program IN ITEMS fill tint)
    file(WRITE ${tree}/shaders/${program}_ps.glsl
        "#version 450\n#extension GL_GOOGLE_include_directive : require\n#include \"lib/colour.glsl\"\n"
        "layout(location = 0) out vec4 target;\nvoid main() { target = baseColour(); }\n")
endforeach()
file(WRITE ${tree}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(ShaderBuildFixture NONE)
include(${ROOT}/cmake/shader_programs.cmake)
set(SHADER_SOURCE_DIR \${CMAKE_CURRENT_SOURCE_DIR}/shaders)
set(SHADER_BINARY_DIR \${CMAKE_CURRENT_BINARY_DIR}/shaders)
morvex_shader_program(FillPS frag fill_ps.glsl)
morvex_shader_program(TintPS frag tint_ps.glsl FOLD)
morvex_embed_shader_programs(\${CMAKE_CURRENT_BINARY_DIR}/include/fixture/programs.h
    \${CMAKE_CURRENT_BINARY_DIR}/programs.cpp Fixture fixture/programs.h)
add_custom_target(programs ALL DEPENDS \${CMAKE_CURRENT_BINARY_DIR}/programs.cpp)
")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${tree}/build -G Ninja -DCMAKE_MAKE_PROGRAM=${NINJA}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the fixture did not configure:\n${out}${err}")
endif()

# build(<out>): one build of the fixture; its output in <out>.
function(build out)
    execute_process(COMMAND ${NINJA} -C ${tree}/build RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the fixture did not build:\n${text}${err}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# expect_no_work(<what>): the next build has nothing to do.
function(expect_no_work what)
    build(text)
    if(NOT text MATCHES "ninja: no work to do")
        message(FATAL_ERROR "${what}, a build with nothing changed ran steps again:\n${text}")
    endif()
endfunction()

build(first)
expect_no_work("after the first build")

# edited file | the programs compiled again | the programs left alone
set(edits
    "lib/colour.glsl|FillPS,TintPS|"
    "fill_ps.glsl|FillPS|TintPS"
    "tint_ps.glsl|TintPS|FillPS")
foreach(edit IN LISTS edits)
    string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" unused "${edit}")
    set(file ${CMAKE_MATCH_1})
    string(REPLACE "," ";" compiled "${CMAKE_MATCH_2}")
    string(REPLACE "," ";" kept "${CMAKE_MATCH_3}")
    file(APPEND ${tree}/shaders/${file} "// edited\n")
    build(text)
    foreach(program IN LISTS compiled)
        if(NOT text MATCHES "Compiling shader program ${program}\n")
            message(FATAL_ERROR "editing ${file} did not compile ${program} again:\n${text}")
        endif()
    endforeach()
    foreach(program IN LISTS kept)
        if(text MATCHES "Compiling shader program ${program}\n")
            message(FATAL_ERROR "editing ${file} compiled ${program} again, which does not read it:\n${text}")
        endif()
    endforeach()
    expect_no_work("after editing ${file}")
endforeach()
message("shader build check passed")
