/*
 * Shows a reusable modal box whose texts come from the running executable. Execute finds the one
 * box through the program context, or builds and fills it, then runs it until OK, Esc or a loss of
 * activation closes it. LoadVersionInfo stores the executable's path first, because
 * GetVersionValue looks up its strings by that path. showEvent clears the flag that event sets on
 * activation, and FormDeactivate reads it before closing the box.
 */
#include "UnitAboutSimple.h"

#include "GuardedConnect.h"
#include "ProgramContext.h"
#include "QuilletError.h"
#include "TMemo.h"
#include "VersionInfo.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString kDesignFont = QStringLiteral("ＭＳ Ｐゴシック");
const QSize kClientSize(294, 192);

QLabel *centredLabel(QWidget *parent, const char *name, int pixelSize, bool bold = false)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    // A size of 0 keeps the size inherited from the box, as LabelVersion does.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

void TFormAboutSimple::Execute(QCoreApplication *_Application, QWidget *_Form)
{
    TFormAboutSimple *box = Instance();
    if (!box) {
        box = new TFormAboutSimple(_Form);
        // Registered before loading: if LoadVersionInfo throws, this request ends without showing
        // the box, but the next one finds it and shows it without reading again.
        ProgramContext::current().setSingle(box);
        // Read once per run; a failure leaves the box with what was read before it.
        box->LoadVersionInfo(_Application);
    }
    // The first exec() is still running its event loop here; a second one must not be nested in
    // it.
    if (box->isVisible()) {
        box->raise();
        return;
    }
    box->exec();
}

TFormAboutSimple *TFormAboutSimple::Instance()
{
    return ProgramContext::current().single<TFormAboutSimple>();
}

TFormAboutSimple::TFormAboutSimple(QWidget *_Owner)
    : QDialog(_Owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormAboutSimple"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    QFont::insertSubstitution(kDesignFont, QStringLiteral("IPAPGothic"));
    QFont font(kDesignFont);
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(kClientSize);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(2);

    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setFixedSize(32, 32);
    LabelProductName = centredLabel(panel, "LabelProductName", 16, true);
    LabelProgramName = centredLabel(panel, "LabelProgramName", 13);
    LabelVersion = centredLabel(panel, "LabelVersion", 0);
    // The icon spans rows 0 and 1, beside both names; the captions below share its column.
    grid->addWidget(ProgramIcon, 0, 0, 2, 1, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(LabelProductName, 0, 1, 1, 2);
    grid->addWidget(LabelProgramName, 1, 1, 1, 2);
    grid->addWidget(LabelVersion, 2, 1, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("Home : "), panel), 3, 0, Qt::AlignTop);
    MemoHome = new TMemo(panel);
    MemoHome->setObjectName(QStringLiteral("MemoHome"));
    MemoHome->setReadOnly(true);
    MemoHome->setFrameShape(QFrame::NoFrame);
    MemoHome->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoHome->setFixedHeight(34);
    grid->addWidget(MemoHome, 3, 1, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("Copyright : "), panel), 4, 0);
    LabelCopyrightEx = new QLabel(panel);
    LabelCopyrightEx->setObjectName(QStringLiteral("LabelCopyrightEx"));
    grid->addWidget(LabelCopyrightEx, 4, 1, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("Contact : "), panel), 5, 0);
    LabelContact = new QLineEdit(panel);
    LabelContact->setObjectName(QStringLiteral("LabelContact"));
    LabelContact->setReadOnly(true);
    LabelContact->setFrame(false);
    LabelContact->setFocusPolicy(Qt::ClickFocus); // selectable and copyable, but no tab stop
    LabelContact->setAttribute(Qt::WA_InputMethodEnabled, false);
    LabelContact->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    grid->addWidget(LabelContact, 5, 1, 1, 2);
    // Spare width goes to the values, so the captions stay as narrow as their text.
    grid->setColumnStretch(1, 1);
    column->addWidget(panel, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true); // Enter; Esc closes the dialog as well
    buttons->addWidget(ButtonOK);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(ButtonOK, &QPushButton::clicked, this, guarded(this, &TFormAboutSimple::ButtonOKClick));
}

void TFormAboutSimple::LoadVersionInfo(QCoreApplication *application)
{
    Q_UNUSED(application);
    fFilePath = QCoreApplication::applicationFilePath();
    LabelProductName->setText(QCoreApplication::applicationName());
    const QFileInfo file(fFilePath);
    // Only the last suffix is dropped: "tool.1.exe" gives "tool.1".
    LabelProgramName->setText(file.completeBaseName());
    ProgramIcon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    MemoHome->setPlainText(QDir::toNativeSeparators(file.absolutePath() + QLatin1Char('/')));
    LabelVersion->setText(GetVersionValue(QStringLiteral("FileVersion")));
    LabelCopyrightEx->setText(GetVersionValue(QStringLiteral("LegalCopyright")));
    LabelContact->setText(GetVersionValue(QStringLiteral("Contact")));
}

// The block is fetched anew on each call. No block or an unknown key gives an empty string; a
// block without translations throws.
QString TFormAboutSimple::GetVersionValue(const QString &key) const
{
    const std::optional<VersionInfoBlock> block = GetFileVersionInfo(fFilePath);
    if (!block)
        return QString();
    if (block->Translation.isEmpty())
        throw QuilletError(QStringLiteral("情報の取得に失敗しました"));
    // Only the first translation counts. Its low word is the language and its high word the code
    // page, each padded to four hex digits: 0x04B00411 gives "0411" and "04B0", so the path begins
    // \StringFileInfo\041104B0\.
    const quint32 translation = block->Translation.constFirst();
    const QString language = QStringLiteral("%1").arg(translation & 0xFFFFu, 4, 16, QLatin1Char('0')).toUpper();
    const QString codePage = QStringLiteral("%1").arg(translation >> 16, 4, 16, QLatin1Char('0')).toUpper();
    const QString subBlock = QStringLiteral("\\StringFileInfo\\%1%2\\").arg(language, codePage) + key;
    return block->QueryString(subBlock).value_or(QString());
}

void TFormAboutSimple::ButtonOKClick()
{
    accept();
}

bool TFormAboutSimple::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        m_wasActive = true;
    else if (event->type() == QEvent::WindowDeactivate)
        FormDeactivate();
    // The base class still gets every event, including a deactivation that has just closed the
    // box.
    return QDialog::event(event);
}

void TFormAboutSimple::showEvent(QShowEvent *event)
{
    // The box is reused, so the flag may still be true from an earlier showing.
    m_wasActive = false;
    QDialog::showEvent(event);
    // Moved after the base handler, which may place the dialog itself. On a 1920x1080 screen at
    // the origin the centre is (959, 539), so the corner goes to (812, 443).
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
}

// Clicking another window dismisses the box like Esc. The visibility test ignores a deactivation
// that arrives once OK has already hidden it.
void TFormAboutSimple::FormDeactivate()
{
    // Only a box that was active can lose the activation; some window systems report a
    // deactivation before the first activation of a new window.
    if (m_wasActive && isVisible())
        reject();
}
