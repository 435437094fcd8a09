#pragma once
#include <QString>

/// Whether the paths `a` and `b` may stand for one file: false only when both lead to files and these differ in
/// device or file id (volume serial and file index on Windows). So two files are told apart whatever their
/// spellings, while a spelling that leads nowhere (as one differing only in letter case does where the file
/// system tells case apart) still stands for the file of the other. Links are followed.
bool MayBeSameFile(const QString &a, const QString &b);
