# The UI's files in the assets folder beside the executable: the documents
# and style sheet from assets/, the text fonts copied from Debian's font
# packages under the names the UI loads, and the button-glyph font built from
# DejaVu's outlines. Target ui_assets; MORVEX_ASSET_DIR is the folder.
set(MORVEX_ASSET_DIR ${PROJECT_BINARY_DIR}/src/main/assets)
find_program(MORVEX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

set(ui_asset_outputs)
foreach(document morvex.rcss launcher.rml config_menu.rml config_sub_menu.rml)
    add_custom_command(
        OUTPUT ${MORVEX_ASSET_DIR}/${document}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/assets/${document}
            ${MORVEX_ASSET_DIR}/${document}
        DEPENDS ${PROJECT_SOURCE_DIR}/assets/${document}
        VERBATIM)
    list(APPEND ui_asset_outputs ${MORVEX_ASSET_DIR}/${document})
endforeach()

# Asset name = Debian file. Debian has no Chiaro or monochrome Noto Emoji:
# DejaVu Sans stands in for Chiaro, and Noto Color Emoji (bitmap glyphs) for
# Noto Emoji.
set(lato /usr/share/fonts/truetype/lato)
set(dejavu /usr/share/fonts/truetype/dejavu)
set(ui_fonts
    "LatoLatin-Regular.ttf=${lato}/Lato-Regular.ttf"
    "ChiaroNormal.otf=${dejavu}/DejaVuSans.ttf"
    "ChiaroBold.otf=${dejavu}/DejaVuSans-Bold.ttf"
    "LatoLatin-Italic.ttf=${lato}/Lato-Italic.ttf"
    "LatoLatin-Bold.ttf=${lato}/Lato-Bold.ttf"
    "LatoLatin-BoldItalic.ttf=${lato}/Lato-BoldItalic.ttf"
    "NotoEmoji-Regular.ttf=/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf")
foreach(font IN LISTS ui_fonts)
    string(REPLACE "=" ";" pair ${font})
    list(GET pair 0 name)
    list(GET pair 1 source)
    add_custom_command(
        OUTPUT ${MORVEX_ASSET_DIR}/${name}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${MORVEX_ASSET_DIR}/${name}
        DEPENDS ${source}
        VERBATIM)
    list(APPEND ui_asset_outputs ${MORVEX_ASSET_DIR}/${name})
endforeach()

set(promptfont ${MORVEX_ASSET_DIR}/promptfont/promptfont.ttf)
add_custom_command(
    OUTPUT ${promptfont}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MORVEX_ASSET_DIR}/promptfont
    COMMAND ${MORVEX_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/assets/fonts/make_promptfont.py
        ${dejavu}/DejaVuSans-Bold.ttf ${promptfont}
    DEPENDS ${PROJECT_SOURCE_DIR}/assets/fonts/make_promptfont.py ${dejavu}/DejaVuSans-Bold.ttf
    COMMENT "Building the button-glyph font"
    VERBATIM)
list(APPEND ui_asset_outputs ${promptfont})

add_custom_target(ui_assets ALL DEPENDS ${ui_asset_outputs})
