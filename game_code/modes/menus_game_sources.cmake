# Sources of the menus' screens and workers (options, controls, statistics and
# ranking, logo, title and main menu workers, cheat codes, the start button's
# pause and the pause prompt, the round replay, the player selection, practice mode), kept apart from the
# mode runners' lists.
set(menus_game_sources
    src/cheat_actions.cpp
    src/cheat_codes.cpp
    src/controls_menu.cpp
    src/logo_workers.cpp
    src/handicap.cpp
    src/main_menu_workers.cpp
    src/menu_input.cpp
    src/options_menu.cpp
    src/pause_prompt.cpp
    src/player_selection.cpp
    src/practice_hud.cpp
    src/practice_icons.cpp
    src/practice_pause.cpp
    src/ranking_screen.cpp
    src/replay_log.cpp
    src/replay_playback.cpp
    src/selection_labels.cpp
    src/selection_runner.cpp
    src/start_button.cpp
    src/statistics_screen.cpp
)
