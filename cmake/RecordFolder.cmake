# Run by cmake --install: the machine's folder of the emulators' records, which every user of the
# printer ports (the group lp) may write, its files taking that group (set-group-ID). A staged
# install (DESTDIR, as cpack makes) leaves it to the package's postinst.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
file(MAKE_DIRECTORY "${RECORD_FOLDER}")
execute_process(COMMAND chgrp lp "${RECORD_FOLDER}" RESULT_VARIABLE grouped)
execute_process(COMMAND chmod 2775 "${RECORD_FOLDER}" RESULT_VARIABLE moded)
if(NOT grouped EQUAL 0 OR NOT moded EQUAL 0)
  message(WARNING "${RECORD_FOLDER} is not group lp, mode 2775: each user of an emulator cannot "
                  "write its record there (install as root)")
endif()
