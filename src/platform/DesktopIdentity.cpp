#include "platform/DesktopIdentity.h"

// Both come from the build, which lays out the install with the same values.
#ifndef ZEMBRIX_APP_ID
#define ZEMBRIX_APP_ID "org.zembrix.Zembrix"
#endif
#ifndef ZEMBRIX_DATADIR_FROM_BINDIR
#define ZEMBRIX_DATADIR_FROM_BINDIR "../share"
#endif

QString DesktopAppId()
{
    return QStringLiteral(ZEMBRIX_APP_ID);
}

QString DataFolderFromBinary()
{
    return QStringLiteral(ZEMBRIX_DATADIR_FROM_BINDIR);
}
