#pragma once
#include <QString>

class TSortedListModel;

/// What is wrong with writing the reports `report` and `junit` (full paths; either may be empty: not wanted) of a
/// run on the logs folder `logs`, whose packages are `queue` (none for a merge): a report that is the other one, a
/// file Zembrix keeps in the logs folder (its error log index, its queue journal and the journal's lock, an error
/// log), or a package of the run. A report file is replaced whole, so any of these would be lost. Paths are
/// compared as files (through links, and as the file system spells them), not as texts. Returns a message naming
/// the option and the clash, or an empty string.
QString ReportPathClash(
    const QString &report, const QString &junit, const QString &logs, const TSortedListModel *queue = nullptr);
