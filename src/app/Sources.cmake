# Files of app/: the settings logic into zembrix_core, the main window into zembrix_gui.
