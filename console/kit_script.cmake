# kit_script: checks, runs and tries mod scripts from the command line. The
# trial runs the real installer and uninstaller flows, so it is a library the
# tests link too.
dln_library(dln_script_try SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/try/script_try.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/try/console_views.cpp
    PUBLIC_LIBS dln_installer_flow dln_uninstaller_flow dln_modscript dln_common)
target_include_directories(dln_script_try PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
dln_program(kit_script VERSION 1.0.1.1 DESCRIPTION "Dustline Mod Script Tool"
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kit_script.cpp
    LIBS dln_script_try dln_modscript dln_scriptforms dln_pascal dln_platform)
target_compile_definitions(dln_script_try PRIVATE DLN_SHIPPED_DATA="${PROJECT_SOURCE_DIR}/data")
