# KORVIMAG_MODULES: the folders under src/ to build, for working on some alone. Each comes with
# the folders it needs, and, when the tests are built, with those its tests need, so that any
# list configures, builds and runs the tests of every folder named:
#   base;settings                          the settings formats and their tests
#   base;settings;automation;converter     + core (the converter's tests drive it with the core's job list)
#   base;mail                              + automation (the mail tests load the module through it)
# Folders are always added in the order of the layers, whatever the order of the list.
set(KORV_ALL_MODULES base settings automation converter mail core windows app)
set(KORVIMAG_MODULES ${KORV_ALL_MODULES} CACHE STRING
    "The folders under src/ to build (all of them unless you are working on some alone)")

set(korv_needs_settings base)
set(korv_needs_automation base)
set(korv_needs_converter automation base)
set(korv_needs_mail base)
# The core includes the mail module's interface header only; the module itself is loaded at run time.
set(korv_needs_core settings automation base)
set(korv_needs_windows core)
set(korv_needs_app windows)
if(KORVIMAG_TESTS)
  set(korv_test_needs_converter core)
  set(korv_test_needs_mail automation)
  # The window tests convert through the real module, mail through the real one, and start the program.
  set(korv_test_needs_windows converter mail app)
endif()

set(KORV_MODULES "")
set(pending ${KORVIMAG_MODULES})
while(pending)
  list(POP_FRONT pending module)
  if(NOT module IN_LIST KORV_ALL_MODULES)
    message(FATAL_ERROR "KORVIMAG_MODULES: no folder src/${module}; the folders are ${KORV_ALL_MODULES}")
  endif()
  if(NOT module IN_LIST KORV_MODULES)
    list(APPEND KORV_MODULES ${module})
    list(APPEND pending ${korv_needs_${module}} ${korv_test_needs_${module}})
  endif()
endwhile()

# In the order of the layers.
set(ordered "")
foreach(module ${KORV_ALL_MODULES})
  if(module IN_LIST KORV_MODULES)
    list(APPEND ordered ${module})
  endif()
endforeach()
set(KORV_MODULES ${ordered})
set(added ${KORV_MODULES})
list(REMOVE_ITEM added ${KORVIMAG_MODULES})
if(added)
  message(STATUS "KORVIMAG_MODULES: also building ${added}, which the folders named or their tests need")
endif()
