# The source folders under src/, lowest layer first: the one list every build takes its
# folders from. A folder that is one library builds every .cpp file in it (file(GLOB ...
# CONFIGURE_DEPENDS)); a folder of several libraries (app, board) lists each one's files.
set(ZIRKS_SOURCE_FOLDERS base platform services screen bottle joystick game checks autoplay
                         saved hosts record boardclient board app)
# The tools that run at build time (the font table maker, the icon maker) need only these.
set(ZIRKS_TOOL_FOLDERS platform services screen bottle)

# The fuzzing build's flags for each folder, given as the folder is added (so that no
# folder's libraries are changed from elsewhere). Coverage feedback from everything the
# game is made of; the inputs map straight to keys and times, so tracing comparisons
# would only slow every game down. zirks-sim's own code (in app) and the board's are
# watched with their comparisons traced, so the fuzzers learn the option names and the
# routes' words. The bot is only the
# fuzzers' player and the checks their judge: checking their every step under the
# sanitizers would cost more than the game they watch.
if(ZIRKS_FUZZ)
  set(watched -fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp)
  foreach(folder base platform services screen bottle game hosts record)
    set(ZIRKS_FUZZ_OPTIONS_${folder} ${watched})
  endforeach()
  # zirks-sim's and the board's own code, with comparisons traced.
  set(ZIRKS_FUZZ_OPTIONS_app -fsanitize=fuzzer-no-link)
  set(ZIRKS_FUZZ_OPTIONS_board -fsanitize=fuzzer-no-link)
  if(ZIRKS_SANITIZE)
    set(ZIRKS_FUZZ_OPTIONS_autoplay -fno-sanitize=address,undefined)
    set(ZIRKS_FUZZ_OPTIONS_checks -fno-sanitize=address,undefined)
  endif()
endif()

# Adds the folders of ZIRKS_SOURCE_FOLDERS this build has, or only those named.
function(zirks_add_source_folders)
  set(folders ${ARGN})
  if(NOT folders)
    set(folders ${ZIRKS_SOURCE_FOLDERS})
  endif()
  foreach(folder IN LISTS folders)
    # The stick is compiled only into the joystick build; the page serves no board.
    if(folder STREQUAL "joystick" AND NOT ZIRKS_JOYSTICK)
      continue()
    endif()
    if(EMSCRIPTEN AND (folder STREQUAL "board" OR folder STREQUAL "boardclient"))
      continue()
    endif()
    # A folder takes its compile options from this directory as it is added.
    get_directory_property(options COMPILE_OPTIONS)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${options};${ZIRKS_FUZZ_OPTIONS_${folder}}")
    add_subdirectory(${PROJECT_SOURCE_DIR}/src/${folder} ${PROJECT_BINARY_DIR}/src/${folder})
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${options}")
  endforeach()
endfunction()
