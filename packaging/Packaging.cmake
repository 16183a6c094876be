# What `cmake --install` puts where, and the Debian package CPack builds from it.
include(GNUInstallDirs)

set(DAILY_ABSENCE_MAINTAINER "Daily absence developers <daily-absence@example.org>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")

set(PACKAGING_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(PACKAGING_OUT ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# The changelog's date line wants the release date in RFC 2822 form.
execute_process(COMMAND date -u -R -d "${DAILY_ABSENCE_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE DAILY_ABSENCE_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)

# AppStream wants a reverse-DNS id, and the metainfo file named after it.
set(APPSTREAM_ID org.dailyabsence.register)
configure_file(${PACKAGING_DIR}/${APPSTREAM_ID}.metainfo.xml.in
    ${PACKAGING_OUT}/${APPSTREAM_ID}.metainfo.xml @ONLY)
configure_file(${PACKAGING_DIR}/changelog.in ${PACKAGING_OUT}/changelog @ONLY)

# Manual pages and the changelog are installed compressed, without a time stamp in the
# gzip header so that two builds give the same package.
set(COMPRESSED)
foreach(page daily-absence.1 daily-absence-sample.1)
    configure_file(${PACKAGING_DIR}/${page}.in ${PACKAGING_OUT}/${page} @ONLY)
    list(APPEND COMPRESSED ${page})
endforeach()
list(APPEND COMPRESSED changelog)
set(COMPRESSED_OUTPUTS)
foreach(file ${COMPRESSED})
    add_custom_command(OUTPUT ${PACKAGING_OUT}/${file}.gz
        COMMAND gzip -9nc ${PACKAGING_OUT}/${file} > ${PACKAGING_OUT}/${file}.gz
        DEPENDS ${PACKAGING_OUT}/${file})
    list(APPEND COMPRESSED_OUTPUTS ${PACKAGING_OUT}/${file}.gz)
endforeach()
add_custom_target(compressed-docs ALL DEPENDS ${COMPRESSED_OUTPUTS})

install(TARGETS daily-absence make-sample RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program's own modules, opened when an action needs them: a private folder beside
# bin, where the program looks for them (not the multiarch folder), two levels below lib
# so that the package's scripts need no ldconfig call.
install(TARGETS daily-absence-sheets LIBRARY DESTINATION lib/daily-absence/modules)
install(FILES ${PACKAGING_DIR}/daily-absence.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${ICON_THEME_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PACKAGING_OUT}/${APPSTREAM_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PACKAGING_OUT}/daily-absence.1.gz ${PACKAGING_OUT}/daily-absence-sample.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md ${PACKAGING_DIR}/copyright ${PACKAGING_OUT}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME daily-absence)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DAILY_ABSENCE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "daily absence register for schools (Arabic, Hijri dates)")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop program for school staff. Each day they choose a class, a whole grade\n"
    "or the whole school and a Hijri date, see who is present and who is absent,\n"
    "record and withdraw absences with their details, and open one student's absence\n"
    "report with its totals. The interface is Arabic and right to left; dates follow\n"
    "the Umm al-Qura calendar. The data are kept in SQLite files.\n"
    "\n"
    "The package also holds daily-absence-sample, which writes a sample\n"
    "installation to try the program on.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the library scan cannot see them: the SQLite and PostgreSQL
# drivers of Qt SQL, the fonts with Arabic letters, and Qt's Arabic texts for its
# standard buttons. The spreadsheet readers of the student import (liborcus, FreeXL, and
# libzip, which checks a workbook before liborcus reads it) are
# named too, so the package says what the import needs even where the scan is off, and so
# is Qt Charts, which draws the absence charts. libpq and libxlsxwriter are opened by the
# program itself, the first time a school on a server is used or a sheet is written.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, libqt6sql6-psql, libpq5, fonts-noto-core, qt6-translations-l10n, "
    "liborcus-0.17-0, libfreexl1, libzip4, libqt6charts6, libxlsxwriter4")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
