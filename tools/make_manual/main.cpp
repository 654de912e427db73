// make_manual: turns the manual's Markdown source into the PDF that ships beside the program.
//
//   make_manual <manual.md> <Quillet説明書.pdf>
//
// The text is set in IPAPGothic on A4 pages with page numbers; the first level-1 heading is the
// document title.

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <cstdio>
#include <stdexcept>

namespace {

const QString kFontFamily = QStringLiteral("IPAPGothic");
constexpr qreal kFontPointSize = 10.5;
constexpr int kResolution = 300; // dots per inch of the PDF's drawing space
const QMarginsF kMarginsMm(20.0, 18.0, 20.0, 15.0); // left, top, right, bottom
constexpr qreal kFooterMm = 8.0; // room under the text for the page number

void report(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

QString readMarkdown(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: cannot read: %2").arg(fileName, file.errorString()).toStdString());
    return QString::fromUtf8(file.readAll());
}

QString titleOf(const QString &markdown)
{
    static const QRegularExpression heading(QStringLiteral("^#\\s+(.+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = heading.match(markdown);
    return m.hasMatch() ? m.captured(1).trimmed() : QStringLiteral("Quillet");
}

qreal mmToDots(qreal mm)
{
    return mm / 25.4 * kResolution;
}

// Lengths in text formats count pixels of a 96 dpi screen; the layout scales them to the device.
qreal ptToPx(qreal pt)
{
    return pt / 72.0 * 96.0;
}

// The Markdown import sets blocks close together and tables without padding; a printed page
// reads better with air around headings and cells.
void polish(QTextDocument &doc)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const int level = format.headingLevel();
        if (level == 1) {
            format.setBottomMargin(ptToPx(6));
        } else if (level > 1) {
            format.setTopMargin(ptToPx(level == 2 ? 14 : 8));
            format.setBottomMargin(ptToPx(4));
        } else if (!block.textList() && !QTextCursor(block).currentTable()) {
            format.setBottomMargin(ptToPx(4));
        }
        QTextCursor(block).setBlockFormat(format);
    }
    for (QTextFrame *frame : doc.rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        format.setCellPadding(ptToPx(2.5));
        format.setCellSpacing(0);
        format.setBorder(ptToPx(0.5));
        format.setBorderCollapse(true);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        format.setTopMargin(ptToPx(2));
        format.setBottomMargin(ptToPx(6));
        table->setFormat(format);
        for (int column = 0; column < table->columns(); ++column) {
            QTextTableCell cell = table->cellAt(0, column);
            QTextCharFormat head = cell.format();
            head.setBackground(QColor(0xE8, 0xE8, 0xE8));
            cell.setFormat(head);
        }
    }
}

void writePdf(const QString &markdown, QIODevice *out)
{
    // Without the font every Japanese glyph would come out as an empty box, silently.
    if (!QFontDatabase::families().contains(kFontFamily))
        throw std::runtime_error(QStringLiteral("the font %1 is not installed (Debian: fonts-ipafont-gothic)")
                                     .arg(kFontFamily)
                                     .toStdString());

    QPdfWriter writer(out);
    writer.setResolution(kResolution);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, kMarginsMm, QPageLayout::Millimeter));
    writer.setTitle(titleOf(markdown));
    writer.setCreator(QStringLiteral("Quillet"));

    QTextDocument doc;
    QFont font(kFontFamily);
    font.setPointSizeF(kFontPointSize);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0); // the page margins are the writer's
    doc.documentLayout()->setPaintDevice(&writer);
    doc.setMarkdown(markdown);
    polish(doc);

    const QRectF paintRect = writer.pageLayout().paintRectPixels(kResolution);
    const QSizeF page(paintRect.width(), paintRect.height() - mmToDots(kFooterMm));
    doc.setPageSize(page);

    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error("cannot start the PDF");
    QFont footerFont(kFontFamily);
    footerFont.setPointSizeF(8.0);
    const int pages = doc.pageCount();
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            writer.newPage();
        painter.save();
        painter.translate(0, -p * page.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, p * page.height(), page.width(), page.height());
        painter.setClipRect(context.clip);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();

        painter.setFont(footerFont);
        painter.drawText(QRectF(0, page.height(), page.width(), paintRect.height() - page.height()),
            Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("%1 / %2").arg(p + 1).arg(pages));
    }
    if (!painter.end())
        throw std::runtime_error("cannot finish the PDF");
}

} // namespace

int main(int argc, char **argv)
{
    // A build machine has no display; fonts and the PDF writer need no window system.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 3) {
        report(QStringLiteral("usage: make_manual <manual.md> <output.pdf>"));
        return 2;
    }
    const QString source = args[1];
    const QString target = args[2];
    try {
        const QString markdown = readMarkdown(source);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw std::runtime_error(QStringLiteral("%1: cannot create the folder").arg(target).toStdString());
        QSaveFile file(target); // a failed run leaves the previous manual in place
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error(QStringLiteral("%1: %2").arg(target, file.errorString()).toStdString());
        writePdf(markdown, &file);
        if (!file.commit())
            throw std::runtime_error(QStringLiteral("%1: %2").arg(target, file.errorString()).toStdString());
    } catch (const std::exception &e) {
        report(QString::fromUtf8(e.what()));
        return 1;
    }
    return 0;
}
