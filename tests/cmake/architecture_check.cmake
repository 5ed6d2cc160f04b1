# Runs the map check of cmake/architecture.cmake on a small generated tree: one
# interface target per layer in folders named as in the real tree, the links a
# healthy tree has, plus the one link the case names. Usage:
#   cmake -DROOT=<source root> -DWORK=<scratch folder> -DCASE=<case> -P architecture_check.cmake
# Prints "architecture check passed" or the check's error, and fails if the
# outcome is not the one the case expects.
cmake_minimum_required(VERSION 3.25)

set(folders
    lib/zip lib/jit abi libmorvex mods tessavarine N64Morvex rsp
    game_code/common game_code/kernel game_code/modes game_code/table
    renderer/pryne renderer/base renderer/dl renderer/textures renderer/programs renderer/framebuffers
    renderer/interpolation renderer/app
    rhi rhi/vulkan src/ui/core src/ui src/game src/main)
# target name, folder
set(targets
    "zip;lib/zip" "jit;lib/jit" "morvex_abi;abi" "morvex;libmorvex" "morvex_mods;mods"
    "tessavarine;tessavarine" "n64morvex;N64Morvex" "rsp;rsp" "game_common;game_code/common"
    "game_kernel;game_code/kernel" "game_modes;game_code/modes" "game_modes_declarations;game_code/modes" "game_table;game_code/table"
    "pryne;renderer/pryne" "vesk_base;renderer/base" "vesk_dl;renderer/dl" "vesk_textures;renderer/textures"
    "vesk_programs;renderer/programs" "vesk_framebuffers;renderer/framebuffers"
    "vesk_interpolation;renderer/interpolation" "vesk_app;renderer/app" "sorvo;rhi" "sorvo_vulkan;rhi/vulkan"
    "ui_core;src/ui/core" "ui;src/ui" "pellnor_game;src/game" "pellnor_main;src/main")
# The links of a healthy tree.
set(healthy_links
    "jit;zip" "morvex;morvex_abi" "morvex;tessavarine" "tessavarine;morvex_abi" "morvex_mods;tessavarine" "morvex_mods;n64morvex"
    "n64morvex;morvex_abi" "n64morvex;jit" "rsp;morvex_abi" "game_common;morvex"
    "game_kernel;game_common" "game_kernel;game_modes_declarations" "game_modes;game_common" "game_table;game_kernel" "game_table;game_modes"
    "vesk_base;morvex_abi" "vesk_dl;vesk_base" "vesk_textures;vesk_base" "vesk_programs;vesk_dl"
    "vesk_programs;pryne" "vesk_framebuffers;vesk_programs" "vesk_interpolation;vesk_framebuffers"
    "vesk_app;vesk_interpolation" "vesk_app;sorvo" "sorvo_vulkan;sorvo"
    "ui_core;sorvo" "ui_core;morvex_mods" "ui;ui_core" "pellnor_game;vesk_app" "pellnor_main;pellnor_game"
    "pellnor_main;ui" "pellnor_main;game_table")
# case: the extra link ("from:to"), and the text the check must print (empty: it must pass)
set(case_healthy "none" "")
set(case_runtime_cycle "tessavarine:morvex" "link cycle")
set(case_runtime_to_mods "morvex:morvex_mods" "morvex \\(runtime_core\\) links morvex_mods")
set(case_recompiler_to_runtime "n64morvex:morvex" "n64morvex \\(recompiler\\) links morvex")
set(case_renderer_to_runtime "vesk_dl:morvex" "vesk_dl \\(renderer_dl\\) links morvex")
set(case_renderer_upwards "vesk_dl:vesk_textures" "vesk_dl \\(renderer_dl\\) links vesk_textures")
set(case_programs_upwards "vesk_programs:vesk_interpolation"
    "vesk_programs \\(renderer_programs\\) links vesk_interpolation")
set(case_lib_to_product "zip:morvex_abi" "zip \\(lib\\) links morvex_abi")
set(case_rhi_to_renderer "sorvo:vesk_base" "sorvo \\(rhi\\) links vesk_base")
set(case_rhi_to_ui "sorvo_vulkan:ui_core" "sorvo_vulkan \\(rhi\\) links ui_core")
set(case_unit_to_unit "game_kernel:game_modes" "game_kernel \\(game_unit\\) links game_modes")
set(case_into_shell "ui:pellnor_game" "nothing links the shell")

if(NOT DEFINED case_${CASE})
    message(FATAL_ERROR "unknown case '${CASE}'")
endif()
list(GET case_${CASE} 0 extra)
list(LENGTH case_${CASE} parts)
set(expected "")
if(parts GREATER 1)
    list(GET case_${CASE} 1 expected)
endif()
if(extra STREQUAL "none")
    set(extra "")
endif()
string(REPLACE ":" ";" extra "${extra}")

set(tree ${WORK}/${CASE})
file(REMOVE_RECURSE ${tree})
foreach(folder IN LISTS folders)
    file(MAKE_DIRECTORY ${tree}/${folder})
    file(WRITE ${tree}/${folder}/CMakeLists.txt "")
endforeach()
set(top "cmake_minimum_required(VERSION 3.25)\nproject(MapFixture NONE)\n")
foreach(folder IN LISTS folders)
    string(APPEND top "add_subdirectory(${folder})\n")
endforeach()
set(index 0)
list(LENGTH targets count)
while(index LESS count)
    list(GET targets ${index} name)
    math(EXPR next "${index} + 1")
    list(GET targets ${next} folder)
    file(APPEND ${tree}/${folder}/CMakeLists.txt "add_library(${name} INTERFACE)\n")
    math(EXPR index "${index} + 2")
endwhile()
set(links ${healthy_links})
if(extra)
    list(APPEND links ${extra})
endif()
list(LENGTH links count)
set(index 0)
while(index LESS count)
    list(GET links ${index} from)
    math(EXPR next "${index} + 1")
    list(GET links ${next} to)
    string(APPEND top "target_link_libraries(${from} INTERFACE ${to})\n")
    math(EXPR index "${index} + 2")
endwhile()
string(APPEND top "include(${ROOT}/cmake/architecture.cmake)\nmorvex_check_architecture()\n")
file(WRITE ${tree}/CMakeLists.txt "${top}")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${tree}/build RESULT_VARIABLE status
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(expected STREQUAL "")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "a healthy tree was refused:\n${err}")
    endif()
    message("architecture check passed")
else()
    if(status EQUAL 0)
        message(FATAL_ERROR "the link ${extra} was not refused")
    endif()
    if(NOT err MATCHES "${expected}")
        message(FATAL_ERROR "refused, but without '${expected}':\n${err}")
    endif()
    message("refused as expected: ${expected}")
endif()
