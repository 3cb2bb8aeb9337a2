# kit_script: checks and runs mod scripts from the command line.
dln_program(kit_script VERSION 1.0.1.1 DESCRIPTION "Dustline Mod Script Tool"
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kit_script.cpp LIBS dln_modscript dln_scriptforms dln_pascal dln_platform)
