# Makes the build's bin folder a drive C: of its own: the built ember writes its
# settings file there with -R (so that `running` stays n) when there is none
# yet. A program finds EMBER.INI beside itself and keeps to that folder, so the
# build's programs and its runs leave ~/.config/emberfall alone.
#
#   cmake -DEMBER=path/to/ember -P build_drive.cmake
get_filename_component(folder "${EMBER}" DIRECTORY)
if(EXISTS "${folder}/EMBER.INI")
  return()
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
    "${EMBER}" --headless --drive "${folder}" --timeout 1 -R
  OUTPUT_QUIET ERROR_QUIET)
if(NOT EXISTS "${folder}/EMBER.INI")
  message(FATAL_ERROR "${EMBER} made no EMBER.INI in ${folder}")
endif()
