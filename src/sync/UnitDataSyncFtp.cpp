// The FTP tab of the data synchronisation dialog: the connection, the folder tree, the server
// check, upload, download, delete, cancel and the transfer progress.
//
// The FTP engineer fills this file (the client layer lives in src/platform); until then every
// handler is an empty stub and the dialog counts as never connected.

#include "UnitDataSync.h"

#include <QIcon>
#include <QTreeWidgetItem>

void TFormDataSync::CreateFtpPart()
{
}

void TFormDataSync::CloseFtpPart()
{
}

bool TFormDataSync::FtpConnected() const
{
    return false;
}

void TFormDataSync::btnConnectClick()
{
}

void TFormDataSync::btnCancelClick()
{
}

void TFormDataSync::btnDeleteClick()
{
}

void TFormDataSync::edHostInfoChange()
{
}

void TFormDataSync::TreeView1Change(QTreeWidgetItem *Node)
{
    Q_UNUSED(Node);
}

void TFormDataSync::IdFTP1Connected()
{
}

void TFormDataSync::IdFTP1Disconnected()
{
}

void TFormDataSync::IdFTP1WorkBegin(qint64 AWorkCountMax)
{
    Q_UNUSED(AWorkCountMax);
}

void TFormDataSync::IdFTP1Work(qint64 AWorkCount)
{
    Q_UNUSED(AWorkCount);
}

bool TFormDataSync::ConnectServer()
{
    return false;
}

void TFormDataSync::FillFolders(QTreeWidgetItem *_Parent)
{
    Q_UNUSED(_Parent);
}

QString TFormDataSync::FolderPath() const
{
    return QString();
}

QIcon TFormDataSync::FolderIconIndex(bool _Selected) const
{
    Q_UNUSED(_Selected);
    return QIcon();
}

bool TFormDataSync::CheckServerReady()
{
    return false;
}

void TFormDataSync::UploadPackage()
{
}

void TFormDataSync::DownloadPackage()
{
}

void TFormDataSync::DeleteRemotePackage()
{
}
