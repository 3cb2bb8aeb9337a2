# `cmake --install build --prefix DIR` lays out a complete manager folder at DIR:
# every program at the top level, the data folders beside them, and the empty
# folders the programs expect to exist.
get_property(dln_programs GLOBAL PROPERTY DLN_PROGRAMS)
install(TARGETS ${dln_programs} RUNTIME DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/languages/ DESTINATION languages)
# Pictures and guides are the rendered ones from the build tree (data/CMakeLists.txt).
install(DIRECTORY ${PROJECT_BINARY_DIR}/data/images/ DESTINATION images)
install(DIRECTORY ${PROJECT_BINARY_DIR}/data/help/ DESTINATION help)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/utils/ DESTINATION utils)
foreach(folder cashe installed/configs installed/uninstalls installed/rbackups backups)
    install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}\")")
endforeach()
