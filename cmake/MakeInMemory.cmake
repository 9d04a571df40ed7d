# cmake -DTOOL=<program> -DOUT=<file> -P MakeInMemory.cmake
# Runs TOOL with the path OUT, but makes the file in a folder held in memory
# (/dev/shm) where the machine has one, then copies what TOOL made there
# beside OUT. A tool that flushes every write to the disk (the template of
# new databases: thousands of commits) waits there for the disk instead of
# computing, which on a build of two jobs leaves a core idle; a build output
# needs no such care. QT_QPA_PLATFORM is set to offscreen for the tool.
get_filename_component(name "${OUT}" NAME)
get_filename_component(dest "${OUT}" DIRECTORY)
set(dir "")
if(IS_DIRECTORY /dev/shm)
  string(RANDOM LENGTH 10 tag)
  set(dir /dev/shm/vx-make-${tag})
  execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory ${dir} RESULT_VARIABLE made)
  if(NOT made EQUAL 0 OR NOT IS_DIRECTORY ${dir})
    set(dir "")
  endif()
endif()
if(dir STREQUAL "")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "${TOOL}" "${OUT}" RESULT_VARIABLE rc)
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "${TOOL}" "${dir}/${name}" RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    file(GLOB made_files ${dir}/*)
    file(MAKE_DIRECTORY "${dest}")
    file(COPY ${made_files} DESTINATION "${dest}")
  endif()
  file(REMOVE_RECURSE ${dir})
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed (${rc})")
endif()
