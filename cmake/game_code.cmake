# Build rules of the translated game code. A unit is one folder game_code/<name>
# whose lists/ folder holds <topic>.functions and <topic>.memory files (see
# cmake/game_code_tables.py). Its generated headers <game_name>/functions.h and
# <game_name>/memory_map.h declare its functions and name its globals and
# records in namespace quellmar::<name>; the interface library
# game_<name>_declarations carries them. Its code builds as the library
# game_<name>, which sees the declarations of every unit but links no other
# unit: units call each other through those declarations, so calls in both
# directions between two units form no ring of library targets. The game table
# (game_code/table) is the one library assembled from every unit's objects,
# with traps for the functions not written yet; the program links the table,
# and a unit's own library serves its tests (a binary links one or the other,
# never both).
include_guard(DIRECTORY)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QUELLMAR_GAME_CODE_TOOL ${CMAKE_SOURCE_DIR}/cmake/game_code_tables.py)

# quellmar_list_files(<out> <folder pattern> <extension>): the files with the
# extension in the folders the pattern matches, sorted. Adding, removing or
# renaming a file changes its folder's time, and CMake runs again when one of
# these folders changes; a glob checked at every build instead would leave no
# build with nothing to do.
function(quellmar_list_files out folder_pattern extension)
    file(GLOB folders LIST_DIRECTORIES true ${folder_pattern})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folders})
    file(GLOB files ${folder_pattern}/*.${extension})
    list(SORT files)
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# quellmar_game_unit([SOURCES ...]): the unit of the calling folder. Without
# sources (a unit whose functions are all still to be written) it has only its
# declarations.
function(quellmar_game_unit)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    get_filename_component(unit ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(target game_${unit})
    set(generated ${CMAKE_BINARY_DIR}/generated/game_code/${unit})
    quellmar_list_files(function_lists ${CMAKE_CURRENT_SOURCE_DIR}/lists functions)
    quellmar_list_files(memory_lists ${CMAKE_CURRENT_SOURCE_DIR}/lists memory)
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

    add_library(${target}_declarations INTERFACE ${headers})
    target_include_directories(${target}_declarations INTERFACE ${generated})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
        target_include_directories(${target}_declarations INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    endif()
    target_link_libraries(${target}_declarations INTERFACE game_common morvex)

    if(ARG_SOURCES)
        add_library(${target} STATIC ${ARG_SOURCES})
        quellmar_game_lists(units unused_function_lists unused_memory_lists)
        foreach(other IN LISTS units)
            target_link_libraries(${target} PUBLIC game_${other}_declarations)
        endforeach()
    endif()
endfunction()

# Every unit's lists: the folders under game_code/ that hold a lists/ folder
# (a unit added changes the time of game_code/ itself).
function(quellmar_game_lists out_units out_function_lists out_memory_lists)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game_code)
    quellmar_list_files(function_lists ${CMAKE_SOURCE_DIR}/game_code/*/lists functions)
    quellmar_list_files(memory_lists ${CMAKE_SOURCE_DIR}/game_code/*/lists memory)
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
