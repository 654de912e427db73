// "ﾃｷｽﾄ形式で保存": the user's data as a text file, the form chosen by the file name's extension
// (upper-cased, from the last dot of the name on): ".CSV" the program's own layout with
// descriptions and list items, ".XML" the entry table's XML data packet in tree order.

#include "UnitQuillet3.h"

#include "DialogService.h"
#include "QuilletApplication.h"
#include "QuilletError.h"
#include "UnitDataModuleQuillet3.h"
#include "WorkOffThread.h"

#include <QFileInfo>

namespace {

QString upperExtensionOf(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toUpper();
}

} // namespace

void TFormQuillet3::ActionSaveToFileExecute()
{
    try {
        m_store->FlashData(false);
        int filterIndex = 1;
        const QString fileName = PromptForSaveFileName(this, QStringLiteral("テキストデータとして保存"), pDatPath,
            QString(), {QStringLiteral("*.csv"), QStringLiteral("*.xml")}, &filterIndex, QStringLiteral("xml"));
        if (fileName.isEmpty())
            return;
        const QString ext = upperExtensionOf(fileName);
        // Written off this thread from snapshots of the tables, while the window keeps painting.
        if ((ext == QLatin1String(".XML") || ext == QLatin1String(".CSV")) && WorkOffThread::busy())
            throw QuilletError(WorkOffThread::busyText());
        if (ext == QLatin1String(".XML")) {
            m_store->SaveAsXmlFile(fileName, WorkOffThread::run);
        } else if (ext == QLatin1String(".CSV")) {
            m_store->SaveAsTextfile(fileName, WorkOffThread::run);
        } else {
            MessageBeep();
            ShowWarningMsg(QStringLiteral("拡張子 ") + ext + QStringLiteral(" は扱えません。"));
        }
    } catch (...) {
        QuilletApplication::HandleException();
    }
}
