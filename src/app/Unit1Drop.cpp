// Files and folders dragged from a file manager onto the package list.
//
// The window itself takes the drops, over the list's area: the list is disabled during a print run, and a
// disabled widget receives no drag events, while dropping must work then just as Add package(s) does.
#include "app/Unit1.h"

#include "platform/DialogSeam.h"
#include "platform/HandlerGuard.h"
#include "queue/PackageDrop.h"
#include "queue/PackageQueue.h"
#include "support/SettingsVars.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>

bool TForm1::overPackageList(const QPoint &position) const
{
    const QRect area(lbPackages->mapTo(this, QPoint(0, 0)), lbPackages->size());
    return lbPackages->isVisible() && area.contains(position);
}

void TForm1::offerDrop(QDragMoveEvent *event)
{
    // The copy cursor only over the list and only for a drag that holds something the list can take.
    if (m_dragUsable && overPackageList(event->position().toPoint())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    // Judged once per drag, not at every move: a drag of ten thousand files would otherwise parse and test its
    // whole list at each step of the mouse.
    const QMimeData *dragged = event->mimeData();
    m_dragUsable = dragged && dragged->hasUrls() && (event->possibleActions() & Qt::CopyAction)
        && HasUsableDroppedItem(dragged->urls());
    offerDrop(event);
    // A usable drag that enters beside the list is still taken in (with no action offered), so that the moves that
    // later reach the list are heard.
    if (m_dragUsable && !event->isAccepted()) {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

void TForm1::dragMoveEvent(QDragMoveEvent *event)
{
    offerDrop(event);
}

void TForm1::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dragUsable = false;
    event->accept();
}

void TForm1::dropEvent(QDropEvent *event)
{
    const bool usable = m_dragUsable;
    m_dragUsable = false;
    const QMimeData *dragged = event->mimeData();
    if (!usable || !dragged || !overPackageList(event->position().toPoint())) {
        event->ignore();
        return;
    }
    const QList<QUrl> urls = dragged->urls();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The file manager waits for the drop to be answered; a folder walk may take a while, so the work runs once
    // this event has been answered.
    QMetaObject::invokeMethod(
        this, [this, urls] { GuardHandler([this, &urls] { PackagesDropped(urls); }); }, Qt::QueuedConnection);
}

void TForm1::PackagesDropped(const QList<QUrl> &urls)
{
    const TDroppedItems items = ClassifyDroppedUrls(urls);
    qsizetype unnamable = items.unnamable;
    if (!items.IsEmpty()) {
        // All files of the drop in one batch, as the files of one Add package(s).
        if (!items.packages.isEmpty())
            AddPackages(*lbPackages->Items(), items.packages);
        for (const QString &folder : items.folders) {
            if (m_destroyed)
                break;
            unnamable += importDroppedFolder(folder);
        }
        UpdatePackageCommands();
    }
    if (unnamable > 0 && !m_destroyed)
        Dialogs().Information(UnnamableMessage(unnamable));
}

qsizetype TForm1::importDroppedFolder(const QString &folder)
{
    // As Add folder imports the folder it was given, except that PackageFolder stays as it is: a drop chooses
    // nothing in the dialogs.
    QLabel status;
    status.setVisible(false);
    bool stop = false;
    const auto report = [&](const QString &text) {
        status.setText(text);
        // Closing the window during a long walk ends the program: the walk stops rather than run on unseen.
        if (m_destroyed)
            stop = true;
    };
    return ImportPackageFolder(*lbPackages->Items(), folder, IncludeSubfolders, report, stop).unnamable;
}
