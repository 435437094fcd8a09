#pragma once
#include "platform/DialogSeam.h"
#include "platform/FileError.h"

/// Runs one event handler. A file error ends it and shows the error report, as the platform's default
/// handler of unhandled errors would; the program keeps running. Returns false when the handler was ended.
template <typename Fn>
bool GuardHandler(Fn &&handler)
{
    try {
        handler();
        return true;
    } catch (const EFileError &error) {
        Dialogs().ErrorReport(error.Message());
        return false;
    }
}
