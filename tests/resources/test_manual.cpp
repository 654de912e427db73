// The manual the build puts beside the program: a PDF whose Japanese text is really there.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

QString manualFile()
{
    return QDir(QStringLiteral(QUILLET_OUTPUT_DIR)).filePath(QStringLiteral("Quillet説明書.pdf"));
}

// Output of one of poppler's tools on the manual.
QString poppler(const char *program, const QStringList &args)
{
    const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(program));
    if (exe.isEmpty()) {
        ADD_FAILURE() << program << " is missing: run scripts/install-deps.sh (Debian package poppler-utils)";
        return {};
    }
    QProcess p;
    p.start(exe, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(Manual, IsAPdfBesideTheProgram)
{
    QFile file(manualFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << manualFile().toStdString();
    EXPECT_EQ(file.read(5), QByteArray("%PDF-"));
    EXPECT_GT(file.size(), 10000);
}

TEST(Manual, ItsJapaneseTextIsRenderedAndExtractable)
{
    const QString text
        = poppler("pdftotext", {QStringLiteral("-enc"), QStringLiteral("UTF-8"), manualFile(), QStringLiteral("-")});
    // Headings, a menu caption in half-width katakana and a file name: without the Japanese font
    // these would come out as empty boxes or not at all.
    for (const QString &expected :
        {QStringLiteral("チェックリスト（リスト項目）"), QStringLiteral("起動パスワードとロック"),
            QStringLiteral("ﾃﾞｰﾀを保存"), QStringLiteral("Quillet3List.cds.bak")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString();

    const QString info = poppler("pdfinfo", {manualFile()});
    EXPECT_TRUE(info.contains(QStringLiteral("Quillet 説明書"))) << info.toStdString();
    const QString fonts = poppler("pdffonts", {manualFile()});
    EXPECT_TRUE(fonts.contains(QStringLiteral("IPAPGothic"))) << fonts.toStdString();
}

} // namespace
