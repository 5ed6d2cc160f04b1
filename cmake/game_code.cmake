# Build rules of the translated game code. A unit is one folder game_code/<name>
# holding functions.list and memory.list (see cmake/game_code_tables.py); it
# builds as the library game_<name> whose generated headers
# <game_name>/functions.h and <game_name>/memory_map.h declare its functions and
# name its globals and records in namespace quellmar::<name>. The game table
# (game_code/table) joins every unit's lists into the function table the runtime
# registers, with traps for the functions not written yet.
include_guard(DIRECTORY)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QUELLMAR_GAME_CODE_TOOL ${CMAKE_SOURCE_DIR}/cmake/game_code_tables.py)

# quellmar_game_unit(SOURCES ... [LIBS ...]): the unit of the calling folder.
# Without sources (a unit whose functions are all still to be written) it is an
# interface library that only carries the declarations.
function(quellmar_game_unit)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    get_filename_component(unit ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(target game_${unit})
    set(generated ${CMAKE_BINARY_DIR}/generated/game_code/${unit})
    set(functions_list ${CMAKE_CURRENT_SOURCE_DIR}/functions.list)
    set(memory_list ${CMAKE_CURRENT_SOURCE_DIR}/memory.list)
    set(lists)
    set(list_args)
    if(EXISTS ${functions_list})
        list(APPEND lists ${functions_list})
        list(APPEND list_args --functions ${functions_list})
    endif()
    if(EXISTS ${memory_list})
        list(APPEND lists ${memory_list})
        list(APPEND list_args --memory ${memory_list})
    endif()
    set(headers ${generated}/${target}/functions.h ${generated}/${target}/memory_map.h)
    add_custom_command(
        OUTPUT ${headers}
        COMMAND ${Python3_EXECUTABLE} ${QUELLMAR_GAME_CODE_TOOL} unit --target ${target} --namespace ${unit}
                ${list_args} --root ${CMAKE_SOURCE_DIR} --out ${generated}
        DEPENDS ${QUELLMAR_GAME_CODE_TOOL} ${lists}
        COMMENT "Game code: declarations of ${unit}"
        VERBATIM)

    if(ARG_SOURCES)
        add_library(${target} STATIC ${ARG_SOURCES} ${headers})
        set(scope PUBLIC)
    else()
        add_library(${target} INTERFACE ${headers})
        set(scope INTERFACE)
    endif()
    target_include_directories(${target} ${scope} ${generated})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
        target_include_directories(${target} ${scope} ${CMAKE_CURRENT_SOURCE_DIR}/include)
    endif()
    if(NOT target STREQUAL game_common)
        target_link_libraries(${target} ${scope} game_common)
    endif()
    target_link_libraries(${target} ${scope} morvex ${ARG_LIBS})
endfunction()

# The folders under game_code/ that are units (they carry a function or memory list).
function(quellmar_game_units out_units)
    file(GLOB lists CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/game_code/*/functions.list
        ${CMAKE_SOURCE_DIR}/game_code/*/memory.list)
    set(units)
    foreach(path IN LISTS lists)
        get_filename_component(folder ${path} DIRECTORY)
        get_filename_component(unit ${folder} NAME)
        list(APPEND units ${unit})
    endforeach()
    list(REMOVE_DUPLICATES units)
    list(SORT units)
    set(${out_units} ${units} PARENT_SCOPE)
endfunction()
