# Makes the release archive: NAME.zip in OUT with the module, the word tool, the read-me, the
# example settings and the example allow list (nothing a user edits, so unpacking an upgrade
# keeps their lists and their filter.ini), and NAME.zip.sha256.
# The archive is the same bytes wherever and whenever it is made from the same sources: the
# entries in a fixed order, each with the time EPOCH (the commit's own time) and the same
# permissions, and no extra fields (owner, local times).
# Usage: cmake -DOUT=dir -DNAME=name -DMODULE=filter.qvx -DTOOL=filtercheck.exe
#              -DREADME=README.txt -DEXAMPLE=filter-example.ini -DALLOW=allow-example.txt
#              -DEPOCH=seconds -P Dist.cmake
set(stage ${OUT}/${NAME})
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
file(COPY ${MODULE} ${TOOL} ${README} DESTINATION ${stage})
# The examples with Windows line breaks, as Notepad shows them.
foreach(pair "${EXAMPLE};filter-example.ini" "${ALLOW};allow-example.txt")
  list(GET pair 0 from)
  list(GET pair 1 to)
  file(READ ${from} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${stage}/${to} "${text}")
endforeach()
file(REMOVE ${OUT}/${NAME}.zip)
set(entries README.txt filter-example.ini allow-example.txt filter.qvx filtercheck.exe)
foreach(entry ${entries})
  file(CHMOD ${stage}/${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND touch -d @${EPOCH} ${stage}/${entry})
endforeach()
# zip writes local times: in UTC they are the same everywhere.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -X -q ${OUT}/${NAME}.zip ${entries}
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot make ${OUT}/${NAME}.zip")
endif()
file(SHA256 ${OUT}/${NAME}.zip sum)
file(WRITE ${OUT}/${NAME}.zip.sha256 "${sum}  ${NAME}.zip\n")
