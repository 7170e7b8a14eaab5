# Runs the render host of the Linux, win32 and win64 builds (the Windows ones
# under Wine) and requires the three hash listings to be identical.
foreach(build win32 win64)
  string(TOUPPER ${build} B)
  set(dir ${${B}_DIR})
  if(build STREQUAL win32)
    set(module Vantrel.dll)
  else()
    set(module Vantrel64.dll)
  endif()
  if(NOT EXISTS ${dir}/vantrel_render.exe OR NOT EXISTS ${dir}/${module})
    message(FATAL_ERROR "The ${build} build is missing: no ${dir}/vantrel_render.exe or ${dir}/${module}. "
                        "Build it first (cmake --preset ${build} && cmake --build --preset ${build}), "
                        "or point VANTREL_${B}_BUILD_DIR at one.")
  endif()
endforeach()
if(NOT WINE)
  message(FATAL_ERROR "wine is not installed; the Windows renders cannot run")
endif()

function(render name)
  execute_process(COMMAND ${ARGN}
    OUTPUT_FILE ${OUT_DIR}/render-${name}.txt
    ERROR_VARIABLE err
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "The ${name} render failed (${rc}): ${err}")
  endif()
endfunction()

render(linux ${LINUX_HOST} ${LINUX_MODULE})
execute_process(COMMAND ${WINE} vantrel_render.exe Vantrel.dll WORKING_DIRECTORY ${WIN32_DIR}
  OUTPUT_FILE ${OUT_DIR}/render-win32.txt ERROR_VARIABLE err32 RESULT_VARIABLE rc32)
if(NOT rc32 EQUAL 0)
  message(FATAL_ERROR "The win32 render failed (${rc32}): ${err32}")
endif()
execute_process(COMMAND ${WINE} vantrel_render.exe Vantrel64.dll WORKING_DIRECTORY ${WIN64_DIR}
  OUTPUT_FILE ${OUT_DIR}/render-win64.txt ERROR_VARIABLE err64 RESULT_VARIABLE rc64)
if(NOT rc64 EQUAL 0)
  message(FATAL_ERROR "The win64 render failed (${rc64}): ${err64}")
endif()

file(STRINGS ${OUT_DIR}/render-linux.txt linux)
list(LENGTH linux blocks)
if(blocks LESS 100)
  message(FATAL_ERROR "The Linux render wrote only ${blocks} lines")
endif()
list(GET linux -1 total)
foreach(build win32 win64)
  file(STRINGS ${OUT_DIR}/render-${build}.txt other)
  if(NOT other STREQUAL linux)
    list(LENGTH other otherBlocks)
    foreach(i RANGE ${blocks})
      if(i GREATER_EQUAL blocks OR i GREATER_EQUAL otherBlocks)
        message(FATAL_ERROR "The ${build} render has ${otherBlocks} lines, Linux ${blocks}")
      endif()
      list(GET linux ${i} a)
      list(GET other ${i} b)
      if(NOT a STREQUAL b)
        message(FATAL_ERROR "The ${build} render differs from Linux at line ${i} (block, start, frames, hash):\n"
                            "  linux: ${a}\n  ${build}: ${b}")
      endif()
    endforeach()
  endif()
endforeach()
message(STATUS "Linux, win32 and win64 renders identical: ${blocks} lines, ${total}")
