#pragma once
#include <QString>
#include <QtGlobal>

/// The system's own sentence for Windows error `code`, in the user's language where the system has it, else in any
/// language it has (FormatMessageW); empty when it has none, and elsewhere than on Windows.
QString WindowsErrorText(quint32 code);
