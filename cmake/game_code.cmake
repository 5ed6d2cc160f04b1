# Build rules of the translated game code. A unit is one folder game_code/<name>
# whose lists/ folder holds <topic>.functions and <topic>.memory files (see
# cmake/game_code_tables.py); it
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
    file(GLOB function_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/lists/*.functions)
    file(GLOB memory_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/lists/*.memory)
    list(SORT function_lists)
    list(SORT memory_lists)
    set(lists ${function_lists} ${memory_lists})
    set(list_args --functions ${function_lists} --memory ${memory_lists})
    set(headers ${generated}/${target}/functions.h ${generated}/${target}/memory_map.h)
    add_custom_command(
        OUTPUT ${headers}
        COMMAND ${Python3_EXECUTABLE} ${QUELLMAR_GAME_CODE_TOOL} unit --target ${target} --namespace ${unit}
                ${list_args} --out ${generated}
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

# Every unit's lists: the folders under game_code/ that hold a lists/ folder.
function(quellmar_game_lists out_units out_function_lists out_memory_lists)
    file(GLOB function_lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game_code/*/lists/*.functions)
    file(GLOB memory_lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game_code/*/lists/*.memory)
    list(SORT function_lists)
    list(SORT memory_lists)
    set(units)
    foreach(path IN LISTS function_lists memory_lists)
        get_filename_component(folder ${path} DIRECTORY)
        get_filename_component(folder ${folder} DIRECTORY)
        get_filename_component(unit ${folder} NAME)
        list(APPEND units ${unit})
    endforeach()
    list(REMOVE_DUPLICATES units)
    list(SORT units)
    set(${out_units} ${units} PARENT_SCOPE)
    set(${out_function_lists} ${function_lists} PARENT_SCOPE)
    set(${out_memory_lists} ${memory_lists} PARENT_SCOPE)
endfunction()
