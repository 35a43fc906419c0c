# The Debian package and the install step put each file where cmake/Install.cmake lists it.
# Run as a test (label "package"): cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DVERSION=... -DVST3_ARCH=...
#   -DLV2_BINARY=... -DSCRATCH=... -P CheckPackage.cmake
# scripts/package.sh packages the build under test, which builds the same modules a release build ships,
# and fails on any lintian error.
find_program(LINTIAN lintian)
if(NOT LINTIAN)
    message(FATAL_ERROR "lintian is missing (scripts/deps.sh installs it)")
endif()

# Every regular file below a folder, relative to it, sorted.
function(files_below folder out)
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${folder}" "${folder}/*")
    list(SORT found)
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(expect_files what actual expected)
    list(SORT expected)
    if(NOT actual STREQUAL expected)
        string(REPLACE ";" "\n  " actual "${actual}")
        string(REPLACE ";" "\n  " expected "${expected}")
        message(FATAL_ERROR "${what} holds\n  ${actual}\ninstead of\n  ${expected}")
    endif()
    message(STATUS "${what}: the listed files")
endfunction()

function(listed prefix out)
    set(${out}
        ${prefix}/bin/Morvane
        ${prefix}/lib/vst3/Morvane.vst3/Contents/${VST3_ARCH}/Morvane.so
        ${prefix}/lib/lv2/Morvane.lv2/${LV2_BINARY}
        ${prefix}/lib/lv2/Morvane.lv2/manifest.ttl
        ${prefix}/lib/lv2/Morvane.lv2/dsp.ttl
        ${prefix}/lib/lv2/Morvane.lv2/ui.ttl
        ${prefix}/share/applications/morvane.desktop
        ${prefix}/share/icons/hicolor/scalable/apps/morvane.svg
        ${prefix}/share/doc/morvane/README.md
        ${prefix}/share/doc/morvane/copyright
        ${prefix}/share/doc/morvane/changelog.gz
        ${prefix}/share/man/man1/Morvane.1.gz
        PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${SCRATCH}")

# The install step, into a DESTDIR, as scripts/build.sh installs under /usr/local.
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${SCRATCH}/destdir
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr/local
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
    message(FATAL_ERROR "cmake --install into a DESTDIR failed")
endif()
files_below("${SCRATCH}/destdir" installed)
listed(usr/local expected)
expect_files("The install into a DESTDIR" "${installed}" "${expected}")

# The package.
execute_process(COMMAND bash ${SOURCE_DIR}/scripts/package.sh ${BUILD_DIR}
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${errors}")
if(failed)
    message(FATAL_ERROR "scripts/package.sh failed")
endif()
string(STRIP "${output}" output)
string(REGEX REPLACE ".*\n" "" deb "${output}")
if(NOT deb MATCHES "/morvane_${VERSION}_[a-z0-9]+\\.deb$" OR NOT EXISTS "${deb}")
    message(FATAL_ERROR "scripts/package.sh printed no package as its last line:\n${output}")
endif()

execute_process(COMMAND dpkg-deb -x ${deb} ${SCRATCH}/package RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "dpkg-deb cannot unpack ${deb}")
endif()
files_below("${SCRATCH}/package" packaged)
listed(usr expected)
expect_files("The package" "${packaged}" "${expected}")

foreach(field IN ITEMS Package Version Depends)
    execute_process(COMMAND dpkg-deb -f ${deb} ${field} OUTPUT_VARIABLE ${field} OUTPUT_STRIP_TRAILING_WHITESPACE)
endforeach()
if(NOT Package STREQUAL "morvane" OR NOT Version STREQUAL VERSION)
    message(FATAL_ERROR "The package is ${Package} ${Version}, not morvane ${VERSION}")
endif()
# What the binaries link (dpkg-shlibdeps, with versions) and what JUCE opens itself.
foreach(library IN ITEMS "libc6 \\(>= " "libstdc\\+\\+6 \\(>= " "libasound2 \\(>= " "libfreetype6 \\(>= " "libx11-6")
    if(NOT Depends MATCHES "(^|, )${library}")
        message(FATAL_ERROR "Depends lacks ${library}: ${Depends}")
    endif()
endforeach()
message(STATUS "Depends: ${Depends}")

file(REMOVE_RECURSE "${SCRATCH}")
