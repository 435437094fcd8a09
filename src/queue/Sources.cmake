# Files of queue/: core logic into zembrix_core, windows and handlers into zembrix_gui.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PackageQueue.h ${CMAKE_CURRENT_LIST_DIR}/PackageQueue.cpp)
# Files dropped onto the package list: which are packages, which are folders.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PackageDrop.h ${CMAKE_CURRENT_LIST_DIR}/PackageDrop.cpp)

# The queue journal: the package list kept on disk while the program runs.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QueueJournal.h ${CMAKE_CURRENT_LIST_DIR}/QueueJournal.cpp)
# The queue a run left behind, taken up at the next start.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/LeftQueue.h ${CMAKE_CURRENT_LIST_DIR}/LeftQueue.cpp)

# Splitting a catalogue into shards, one per machine.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PackageShard.h ${CMAKE_CURRENT_LIST_DIR}/PackageShard.cpp)
# The rule by which a path is taken as a package.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PackageAdmission.h ${CMAKE_CURRENT_LIST_DIR}/PackageAdmission.cpp)
