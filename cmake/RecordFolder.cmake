# Run by cmake --install: the machine's folder of the emulators' records, which every user of the
# printer ports (the group lp) may write, its files taking that group (set-group-ID). A staged
# install (DESTDIR, as cpack makes) leaves it to the package's postinst.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
# An install without root (into ~/.local) may not make it: kavlo then keeps each user's records
# in that user's state folder, and the install goes on.
execute_process(COMMAND "${CMAKE_COMMAND}" -E make_directory "${RECORD_FOLDER}"
                RESULT_VARIABLE made ERROR_QUIET)
if(NOT made EQUAL 0)
  message(WARNING "${RECORD_FOLDER} cannot be made: each user's kavlo keeps the emulators' records "
                  "in that user's state folder (install as root for one record per emulator)")
  return()
endif()
# A folder already so (made by an earlier install as root) is left as it is: an install without
# root may not change it, and needs not.
execute_process(COMMAND stat -c "%G %a" "${RECORD_FOLDER}" OUTPUT_VARIABLE now
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(now STREQUAL "lp 2775")
  return()
endif()
execute_process(COMMAND chgrp lp "${RECORD_FOLDER}" RESULT_VARIABLE grouped)
execute_process(COMMAND chmod 2775 "${RECORD_FOLDER}" RESULT_VARIABLE moded)
if(NOT grouped EQUAL 0 OR NOT moded EQUAL 0)
  message(WARNING "${RECORD_FOLDER} is not group lp, mode 2775: each user of an emulator cannot "
                  "write its record there (install as root)")
endif()
