# GLSL programs compiled at build time to SPIR-V 1.0 and embedded as C++
# arrays: the renderer's shader library and the UI's render interface build
# theirs the same way. The caller sets SHADER_SOURCE_DIR (sources and their
# include folder) and SHADER_BINARY_DIR; each program adds itself to
# SHADER_PROGRAM_ENTRIES and SHADER_PROGRAM_FILES in the caller's scope.
find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)
find_program(SPIRV_OPT spirv-opt REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# morvex_shader_program(<Name> <vert|frag|comp> <source> [DEFINES ...] [FOLD]):
# compiles one program to SPIR-V 1.0 without optimisation, with its entry point
# renamed to VSMain, PSMain or CSMain, and strips its debug-only instructions.
function(morvex_shader_program name stage source)
    cmake_parse_arguments(ARG "FOLD" "" "DEFINES" ${ARGN})
    set(tool ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_programs.py)
    set(entry_vert VSMain)
    set(entry_frag PSMain)
    set(entry_comp CSMain)
    set(compiled ${SHADER_BINARY_DIR}/${name}.glslang.spv)
    set(output ${SHADER_BINARY_DIR}/${name}.spv)
    set(defines)
    foreach(define IN LISTS ARG_DEFINES)
        list(APPEND defines -D${define})
    endforeach()
    set(stripped_input ${compiled})
    set(fold_command)
    if(ARG_FOLD)
        set(stripped_input ${SHADER_BINARY_DIR}/${name}.folded.spv)
        # Inlining and forwarding of single-assignment locals (no loop phis,
        # no specialization-constant instructions): the respecializer only
        # folds values it sees directly, never through a load.
        set(fold_command COMMAND ${SPIRV_OPT} --target-env=vulkan1.0 --scalar-block-layout
            --merge-return --inline-entry-points-exhaustive --eliminate-dead-functions --scalar-replacement=0
            --eliminate-local-single-block --eliminate-local-single-store ${compiled} -o ${stripped_input})
    endif()
    # glslang's depfile names the module it writes, and ninja reads a depfile
    # as the dependencies of the first output of its step: that module comes
    # first, or the program would count as out of date at every build.
    add_custom_command(
        OUTPUT ${compiled} ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${SHADER_BINARY_DIR}
        COMMAND ${GLSLANG_VALIDATOR} -V --quiet --target-env vulkan1.0 -S ${stage}
            --source-entrypoint main -e ${entry_${stage}} -I${SHADER_SOURCE_DIR} ${defines}
            --depfile ${compiled}.d -o ${compiled} ${SHADER_SOURCE_DIR}/${source}
        ${fold_command}
        COMMAND ${Python3_EXECUTABLE} ${tool} strip ${stripped_input} ${output}
        DEPENDS ${SHADER_SOURCE_DIR}/${source} ${tool}
        DEPFILE ${compiled}.d
        COMMENT "Compiling shader program ${name}"
        VERBATIM)
    set(SHADER_PROGRAM_ENTRIES ${SHADER_PROGRAM_ENTRIES} ${name}=${output} PARENT_SCOPE)
    set(SHADER_PROGRAM_FILES ${SHADER_PROGRAM_FILES} ${output} PARENT_SCOPE)
endfunction()

# morvex_embed_shader_programs(<header> <source> <namespace> <include> [<Name>=<text file> ...]):
# writes <Name>BlobSPIRV (and its _size) for every program added so far, and
# the text of the extra files, in the namespace; the source includes the
# header as <include>.
function(morvex_embed_shader_programs header source namespace include)
    set(tool ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_programs.py)
    set(extra_files)
    foreach(extra IN LISTS ARGN)
        string(REGEX REPLACE "^[^=]*=" "" extra_file ${extra})
        list(APPEND extra_files ${extra_file})
    endforeach()
    get_filename_component(header_dir ${header} DIRECTORY)
    add_custom_command(
        OUTPUT ${header} ${source}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${header_dir}
        COMMAND ${Python3_EXECUTABLE} ${tool} embed ${header} ${source} ${namespace} ${include}
            ${SHADER_PROGRAM_ENTRIES} ${ARGN}
        DEPENDS ${SHADER_PROGRAM_FILES} ${extra_files} ${tool}
        COMMENT "Embedding the shader programs of ${header}"
        VERBATIM)
    set_source_files_properties(${header} ${source} PROPERTIES GENERATED TRUE)
endfunction()
