# Files of printrun/: core logic into zembrix_core, windows and handlers into zembrix_gui.
