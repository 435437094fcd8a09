#pragma once
#include "platform/DialogSeam.h"

#include <QList>
#include <QPair>

#include <functional>
#include <optional>

/// A dialog seam for tests: records every question and notice, and answers from queued replies.
/// Installed for its lifetime; the previous seam comes back when it goes.
class TTestDialogs final : public TDialogSeam
{
public:
    TTestDialogs();
    ~TTestDialogs() override;

    void Information(const QString &text) override;
    void ErrorReport(const QString &text) override;
    QStringList OpenFiles(const QString &initialFolder, const QString &filter) override;
    bool BrowseForFolder(const QString &title, const QString &preselect, QString &folder) override;
    bool Question(const QString &text, bool defaultYes) override;

    // What was asked or shown, in order.
    QStringList informations;
    QStringList errorReports;
    QList<QPair<QString, QString>> openFilesAsked;     // initial folder, filter
    QList<QPair<QString, QString>> browseAsked;        // title, preselected folder
    QList<QPair<QString, bool>> questionsAsked;        // text, whether Yes was the default

    // Replies, taken from the front; an empty queue answers with a cancel.
    QList<QStringList> openFilesReplies;               // an empty list is a cancel
    QList<std::optional<QString>> browseReplies;       // nullopt is a cancel
    QList<bool> questionReplies;                       // an empty queue answers No

    /// Runs when a question is asked, before it is answered (for checks made while it is "open").
    std::function<void(const QString &)> onQuestion;

    /// Runs when an information box or error report is shown (for checks made while it is "open").
    std::function<void(const QString &)> onNotice;

private:
    TDialogSeam *m_previous = nullptr;
};
