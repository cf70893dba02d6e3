# Run by CPack once the packages' files are staged, one folder per package:
# each program of cardtool keeps a stripped copy, and its debug information
# moves to cardtool-dbgsym under its build ID, as dh_strip does for a Debian
# package. The strip also removes .comment and .note, which lintian counts as
# unneeded; the build ID note stays, for gdb finds the debug file by it.
cmake_policy(SET CMP0057 NEW) # if(... IN_LIST ...)
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
set(programs_root ${CPACK_TEMPORARY_DIRECTORY}/cardtool)
set(debug_root ${CPACK_TEMPORARY_DIRECTORY}/dbgsym${CPACK_PACKAGING_INSTALL_PREFIX}/lib/debug/.build-id)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command}: ${status} ${error}")
    endif()
endfunction()

file(GLOB programs ${programs_root}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*)
if(NOT programs)
    message(FATAL_ERROR "no programs staged in ${programs_root}")
endif()
# The Python module is a shared object: stripped of what no caller links
# against, as dh_strip does for one.
file(GLOB_RECURSE python_modules ${programs_root}${CPACK_PACKAGING_INSTALL_PREFIX}/lib/python3/*.so)
foreach(program IN LISTS programs python_modules)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${CPACK_CARDTOOL_READELF} -n ${program}
        OUTPUT_VARIABLE notes RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
        message(FATAL_ERROR "${program} has no build ID: it cannot be matched with its debug file")
    endif()
    set(debug_file ${debug_root}/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
    file(MAKE_DIRECTORY ${debug_root}/${CMAKE_MATCH_1})
    run(${CPACK_CARDTOOL_OBJCOPY} --only-keep-debug --compress-debug-sections ${program} ${debug_file})
    # Data, not a program: nothing runs it.
    file(CHMOD ${debug_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    set(strip_unneeded)
    if(program IN_LIST python_modules)
        set(strip_unneeded --strip-unneeded)
    endif()
    run(${CPACK_CARDTOOL_STRIP} ${strip_unneeded} --remove-section=.comment --remove-section=.note ${program})
    run(${CPACK_CARDTOOL_OBJCOPY} --add-gnu-debuglink=${debug_file} ${program})
endforeach()
