# Files of printrun/: core logic into zembrix_core, windows and handlers into zembrix_gui.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CompilerContract.h ${CMAKE_CURRENT_LIST_DIR}/CompilerContract.cpp)
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PrintStep.h ${CMAKE_CURRENT_LIST_DIR}/PrintStep.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ElapsedTime.h ${CMAKE_CURRENT_LIST_DIR}/ElapsedTime.cpp)
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/FailureLog.h ${CMAKE_CURRENT_LIST_DIR}/FailureLog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PrintRun.h ${CMAKE_CURRENT_LIST_DIR}/PrintRun.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CompilerMirror.h ${CMAKE_CURRENT_LIST_DIR}/CompilerMirror.cpp)
# The compiler's process, and a Windows compiler run through Wine on other systems.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CompilerProcess.h ${CMAKE_CURRENT_LIST_DIR}/CompilerProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CompilerWatchdog.h ${CMAKE_CURRENT_LIST_DIR}/CompilerWatchdog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileIdentity.h ${CMAKE_CURRENT_LIST_DIR}/FileIdentity.cpp)
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/WindowsProgram.h ${CMAKE_CURRENT_LIST_DIR}/WindowsProgram.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Wine.h ${CMAKE_CURRENT_LIST_DIR}/Wine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WineCrash.h ${CMAKE_CURRENT_LIST_DIR}/WineCrash.cpp)

# One machine report made of the reports of several runs (the shards of a catalogue).
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RunReportMerge.h ${CMAKE_CURRENT_LIST_DIR}/RunReportMerge.cpp)
# The start of a print run that both front ends share, and the configuration they hand to it.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/EngineConfig.h
    ${CMAKE_CURRENT_LIST_DIR}/RunLauncher.h ${CMAKE_CURRENT_LIST_DIR}/RunLauncher.cpp)
# The batch command's reports for machines: the run report (JSON) and JUnit XML.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RunReport.h ${CMAKE_CURRENT_LIST_DIR}/RunReport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JUnitReport.h ${CMAKE_CURRENT_LIST_DIR}/JUnitReport.cpp)
# A run compared with an earlier one, and its failures grouped by cause.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RunBaseline.h ${CMAKE_CURRENT_LIST_DIR}/RunBaseline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReportCauses.h ${CMAKE_CURRENT_LIST_DIR}/ReportCauses.cpp)
# A run report as one HTML page for people.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HtmlReport.h ${CMAKE_CURRENT_LIST_DIR}/HtmlReport.cpp)
