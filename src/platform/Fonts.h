#pragma once

/// Maps the layout's font families to the closest ones installed, so that text keeps its designed widths
/// wherever the original faces are missing.
void InstallFontSubstitutes();
