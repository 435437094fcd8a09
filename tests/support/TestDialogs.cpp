/*
 * Stands in for the program's dialogs during a test. Each call first records what it was given,
 * then notices and questions run their callback, and the calls that need an answer take it from
 * the front of a queue. Construction installs the object and destruction reinstates the one
 * before, so nested objects must end in reverse order.
 */
#include "support/TestDialogs.h"

TTestDialogs::TTestDialogs()
    : m_previous(SetDialogs(this))
{
}

TTestDialogs::~TTestDialogs()
{
    SetDialogs(m_previous);
}

void TTestDialogs::Information(const QString &text)
{
    // Recorded before the callback runs, so the callback already finds this text in the list.
    informations << text;
    if (onNotice)
        onNotice(text);
}

void TTestDialogs::ErrorReport(const QString &text)
{
    errorReports << text;
    if (onNotice)
        onNotice(text);
}

QStringList TTestDialogs::OpenFiles(const QString &initialFolder, const QString &filter)
{
    openFilesAsked.append({initialFolder, filter});
    return openFilesReplies.isEmpty() ? QStringList() : openFilesReplies.takeFirst();
}

bool TTestDialogs::BrowseForFolder(const QString &title, const QString &preselect, QString &folder)
{
    browseAsked.append({title, preselect});
    const std::optional<QString> reply = browseReplies.isEmpty() ? std::nullopt : browseReplies.takeFirst();
    // A cancel also clears the caller's folder; the return value tells it from a chosen one.
    folder = reply.value_or(QString());
    return reply.has_value();
}

bool TTestDialogs::Question(const QString &text, bool defaultYes)
{
    questionsAsked.append({text, defaultYes});
    // The reply is taken only after the callback, which may therefore still queue the answer to
    // this very question.
    if (onQuestion)
        onQuestion(text);
    return questionReplies.isEmpty() ? false : questionReplies.takeFirst();
}
