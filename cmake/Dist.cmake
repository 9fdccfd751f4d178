# Makes the release archive: NAME.zip in OUT with the module, the word tool and the read-me
# (nothing a user edits, so unpacking an upgrade keeps their lists), and NAME.zip.sha256.
# Usage: cmake -DOUT=dir -DNAME=name -DMODULE=filter.qvx -DTOOL=filtercheck.exe
#              -DREADME=README.txt -P Dist.cmake
set(stage ${OUT}/${NAME})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
file(COPY ${MODULE} ${TOOL} ${README} DESTINATION ${stage})
file(REMOVE ${OUT}/${NAME}.zip)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}/${NAME}.zip --format=zip filter.qvx filtercheck.exe
          README.txt
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot make ${OUT}/${NAME}.zip")
endif()
file(SHA256 ${OUT}/${NAME}.zip sum)
file(WRITE ${OUT}/${NAME}.zip.sha256 "${sum}  ${NAME}.zip\n")
