# kit_pack: the package builder for mod authors.
dln_program(kit_pack VERSION 1.0.1.1 DESCRIPTION "Dustline Mod Package Builder"
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kit_pack.cpp LIBS dln_archive dln_modscript dln_scriptforms dln_common)
