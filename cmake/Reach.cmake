# A build that differs from the ci build in one setting (the joystick build, the build
# without X11) runs only the tests that setting can change: ZIRKS_REACH names the library
# the setting changes, and a test counts when what it builds or runs reaches that library
# through its links and dependencies. The rest are neither built nor run there: the ci
# build runs them.
set(ZIRKS_REACH "" CACHE STRING
    "Build and run only the tests that reach this library (empty: every test)")

# Sets `out` to TRUE when `target` is `reach` or links or depends on it.
function(zirks_reaches out target reach)
  set(seen)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" current "${current}")
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    if(current STREQUAL reach)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    list(APPEND seen ${current})
    get_target_property(imported ${current} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${current} TYPE)
    set(properties INTERFACE_LINK_LIBRARIES MANUALLY_ADDED_DEPENDENCIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND properties LINK_LIBRARIES)
    endif()
    foreach(property ${properties})
      get_target_property(next ${current} ${property})
      if(next)
        list(APPEND pending ${next})
      endif()
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Labels `reached` the TESTS of the current folder when one of the PROGRAMS they run
# reaches ZIRKS_REACH. A folder's tests that run programs name them here, as ctest
# cannot tell what a test's command runs.
function(zirks_label_reached)
  cmake_parse_arguments(R "" "" "TESTS;PROGRAMS" ${ARGN})
  if(NOT ZIRKS_REACH OR NOT R_TESTS)
    return()
  endif()
  foreach(program ${R_PROGRAMS})
    zirks_reaches(reached ${program} ${ZIRKS_REACH})
    if(reached)
      set_property(TEST ${R_TESTS} APPEND PROPERTY LABELS reached)
      return()
    endif()
  endforeach()
endfunction()
