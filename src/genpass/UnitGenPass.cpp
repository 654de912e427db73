// The password generator's window: layout, opening, and the buttons that only touch controls.
// Generation and the saved rules are in UnitGenPassRules.cpp.

#include "UnitGenPass.h"

#include "GuardedConnect.h"
#include "ProgramContext.h"
#include "TUpDown.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kDesignFont = QStringLiteral("ＭＳ Ｐゴシック");

// One row of the rule grid: the class digit, its caption and the initial tick for each position.
// The caption is a UTF-16 literal so that the table can be constexpr. The order of the rows is
// their order on the screen.
struct ClassRow
{
    int charClass;
    const char16_t *caption;
    bool first;
    bool middle;
    bool last;
};

// The initial ticks are the system defaults that "ﾙｰﾙを初期化" brings back.
constexpr ClassRow kRows[] = {
    {TFormGenPass::ccUpper, u"A ～ Z", true, true, true},
    {TFormGenPass::ccLower, u"a ～ z", true, true, true},
    {TFormGenPass::ccDigit, u"0 ～ 9", false, true, true},
    {TFormGenPass::ccSymbolsA, u"記号群A", false, true, false},
    {TFormGenPass::ccSymbolsB, u"記号群B", false, false, false},
};

} // namespace

void TFormGenPass::SetOwner(QWidget *_Owner, const QString &iniFileName)
{
    // One generator for the run: the main window owns it, so that its rules outlive the dialogs
    // that open it. It is made when it is first asked for.
    QPointer<QWidget> owner = _Owner;
    // The maker holds the owner through a QPointer because it may run long after this call. If the
    // owner is gone by then, it returns null rather than a generator without a parent.
    ProgramContext::current().setMaker<TFormGenPass>(
        [owner, iniFileName]() -> TFormGenPass * { return owner ? new TFormGenPass(iniFileName, owner) : nullptr; });
}

// Takes the generator that exists, else one from the maker SetOwner registered, else one made
// here. The empty string stands for a cancelled dialog, for a request while the dialog is showing
// and for adopting before anything was generated; callers cannot tell these apart.
QString TFormGenPass::Execute(QWidget *Sender)
{
    ProgramContext &context = ProgramContext::current();
    // A QPointer, because exec below runs an event loop in which the form can be destroyed along
    // with its parent; it is tested again before the password is read.
    QPointer<TFormGenPass> form = context.single<TFormGenPass>();
    if (!form)
        form = context.made<TFormGenPass>();
    if (!form) {
        // Without a main window the generator belongs to the window that asked.
        form = new TFormGenPass(
            QCoreApplication::applicationDirPath() + QStringLiteral("/Quillet3.usi"), Sender ? Sender->window() : nullptr);
        context.setSingle(form.data());
    }
    if (form->isVisible()) {
        form->raise();
        form->activateWindow();
        return {};
    }
    // The form is kept between calls, so without this the previous password would be returned when
    // the user adopts without generating.
    form->edPassword->clear();
    const int result = form->exec();
    if (!form || result != QDialog::Accepted)
        return {};
    return form->edPassword->text();
}

TFormGenPass *TFormGenPass::Instance()
{
    return ProgramContext::current().single<TFormGenPass>();
}

// The order matters: the font is set before createLayout so that the controls inherit it and are
// measured with it, sizeHint needs the finished layout, and FormCreate reads the controls.
TFormGenPass::TFormGenPass(const QString &iniFileName, QWidget *parent)
    : QDialog(parent)
    , rIniFileName(iniFileName)
    , rRandom(QRandomGenerator::system())
{
    setObjectName(QStringLiteral("FormGenPass"));
    setWindowTitle(QStringLiteral("パスワード生成"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont font(kDesignFont);
    font.setPixelSize(12);
    setFont(font);
    createLayout();
    setFixedSize(sizeHint());
    FormCreate();
}

// Null goes back to the system's generator. The form does not take ownership, so a generator
// passed in has to live as long as the form may draw from it.
void TFormGenPass::SetRandomGenerator(QRandomGenerator *generator)
{
    rRandom = generator ? generator : QRandomGenerator::system();
}

// Returns null outside positions 0 to 2 and classes 0 to 6, and also for classes 0 and 4, which
// have no box. Code that walks kClasses with a valid position after createLayout gets a real box.
QCheckBox *TFormGenPass::CheckBox(int position, int charClass) const
{
    if (position < 0 || position > 2 || charClass < 0 || charClass > 6)
        return nullptr;
    return rBoxes[size_t(position)][size_t(charClass)];
}

QString TFormGenPass::StatusText() const
{
    return StatusBar1->text();
}

// Builds the controls and fills them with the system defaults. FormCreate records these values
// afterwards, so a default is changed here or in kRows.
void TFormGenPass::createLayout()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 0);
    column->setSpacing(6);

    // The password and its copy button.
    auto *passwordRow = new QHBoxLayout;
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    edPassword->setFont(mono);
    edPassword->setMinimumWidth(300);
    btnCopy = new QToolButton(this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setToolTip(QStringLiteral("ｺﾋﾟｰ"));
    btnCopy->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnCopy->setAutoRaise(true);
    connect(btnCopy, &QToolButton::clicked, this, guarded(this, &TFormGenPass::btnCopyClick));
    passwordRow->addWidget(edPassword, 1);
    passwordRow->addWidget(btnCopy);
    column->addLayout(passwordRow);

    auto *title = new QLabel(QStringLiteral("パスワード生成のﾙｰﾙ"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);

    // The length.
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("ﾊﾟｽﾜｰﾄﾞの桁数"), this));
    edSize = new QLineEdit(this);
    edSize->setObjectName(QStringLiteral("edSize"));
    edSize->setAlignment(Qt::AlignCenter);
    edSize->setFixedWidth(40);
    edSize->setAttribute(Qt::WA_InputMethodEnabled, false);
    UpDown1 = new TUpDown(this);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setFixedHeight(edSize->sizeHint().height());
    // Associate comes before SetPosition, which writes the number into the associated edit: this
    // is how edSize gets its first text, 8.
    UpDown1->Associate(edSize);
    UpDown1->SetRange(4, 20);
    UpDown1->SetPosition(8);
    sizeRow->addWidget(edSize);
    sizeRow->addWidget(UpDown1);
    sizeRow->addStretch(1);
    column->addLayout(sizeRow);

    // The rule grid: a column per position, a row per character class.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(2);
    // Makes one column heading with its context menu. menu and item refer to the caller's members
    // and are filled in here; the label owns the menu, and the menu owns the action.
    const auto header = [this](const char *name, const QString &caption, QMenu *&menu, QAction *&item,
                            const char *itemName, void (TFormGenPass::*handler)()) {
        auto *label = new QLabel(caption, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignCenter);
        label->setContextMenuPolicy(Qt::CustomContextMenu);
        menu = new QMenu(label);
        item = menu->addAction(QStringLiteral("すべて選択/解除"));
        item->setObjectName(QString::fromLatin1(itemName));
        connect(item, &QAction::triggered, this, guarded(this, handler));
        // The signal gives the point in the label's coordinates, while popup wants global ones.
        // The menu pointer is copied into the lambda, which runs long after header has returned.
        connect(label, &QWidget::customContextMenuRequested, label,
            [label, m = menu](const QPoint &at) { m->popup(label->mapToGlobal(at)); });
        return label;
    };
    lbFirst = header("lbFirst", QStringLiteral("先頭"), PopupMenuFirst, MnuFstSelectAll, "MnuFstSelectAll",
        &TFormGenPass::MnuFstSelectAllClick);
    lbMiddle = header("lbMiddle", QStringLiteral("中間"), PopupMenuMiddle, MnuMdlSelectAll, "MnuMdlSelectAll",
        &TFormGenPass::MnuMdlSelectAllClick);
    lbLast = header("lbLast", QStringLiteral("末尾"), PopupMenuLast, MnuLstSelectAll, "MnuLstSelectAll",
        &TFormGenPass::MnuLstSelectAllClick);
    grid->addWidget(lbFirst, 0, 1);
    grid->addWidget(lbMiddle, 0, 2);
    grid->addWidget(lbLast, 0, 3);
    int row = 1;
    // Row 0 holds the headings and column 0 the captions, so a box sits one column to the right of
    // its position number. Digits in the middle position have position 1 and class 3: row 3,
    // column 2, the name CheckBox13 and the slot rBoxes[1][3].
    for (const ClassRow &r : kRows) {
        grid->addWidget(new QLabel(QString::fromUtf16(r.caption), this), row, 0);
        const bool ticks[3] = {r.first, r.middle, r.last};
        for (int position = 0; position < 3; ++position) {
            auto *box = new QCheckBox(this);
            box->setObjectName(QStringLiteral("CheckBox%1%2").arg(position).arg(r.charClass));
            box->setChecked(ticks[position]);
            grid->addWidget(box, row, position + 1, Qt::AlignCenter);
            rBoxes[size_t(position)][size_t(r.charClass)] = box;
        }
        if (r.charClass == ccSymbolsA || r.charClass == ccSymbolsB) {
            auto *edit = new QLineEdit(this);
            edit->setObjectName(QString::fromLatin1(r.charClass == ccSymbolsA ? "edSymbolsA" : "edSymbolsB"));
            edit->setAttribute(Qt::WA_InputMethodEnabled, false);
            edit->setFont(mono);
            edit->setText(
                r.charClass == ccSymbolsA ? QStringLiteral("!#$%&+-_=\\@;.?") : QStringLiteral("~^*(){}[]|:<>/"));
            grid->addWidget(edit, row, 4);
            (r.charClass == ccSymbolsA ? edSymbolsA : edSymbolsB) = edit;
        }
        ++row;
    }
    grid->setColumnStretch(4, 1);
    column->addLayout(grid);

    // Rule buttons.
    const auto pushButton = [this](const char *name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        // Push buttons in a dialog are auto-default unless told otherwise, and the focused one
        // would take Enter from BtnGenPass.
        b->setAutoDefault(false);
        return b;
    };
    auto *ruleRow = new QHBoxLayout;
    BtnResetToSysDef
        = pushButton("BtnResetToSysDef", QStringLiteral("ﾙｰﾙを初期化"), QStringLiteral("ﾙｰﾙをｼｽﾃﾑの初期値に戻します"));
    BtnSaveUserDef = pushButton("BtnSaveUserDef", QStringLiteral("ﾙｰﾙを保存"), QStringLiteral("現在のﾙｰﾙを保存します"));
    BtnResetToUserDef
        = pushButton("BtnResetToUserDef", QStringLiteral("ﾙｰﾙを復元"), QStringLiteral("保存されたﾙｰﾙを復元します"));
    connect(BtnResetToSysDef, &QPushButton::clicked, this, guarded(this, &TFormGenPass::BtnResetToSysDefClick));
    connect(BtnSaveUserDef, &QPushButton::clicked, this, guarded(this, &TFormGenPass::BtnSaveUserDefClick));
    connect(BtnResetToUserDef, &QPushButton::clicked, this, guarded(this, &TFormGenPass::BtnResetToUserDefClick));
    ruleRow->addWidget(BtnResetToSysDef);
    ruleRow->addWidget(BtnSaveUserDef);
    ruleRow->addWidget(BtnResetToUserDef);
    ruleRow->addStretch(1);
    column->addLayout(ruleRow);

    // Dialog buttons.
    auto *buttonRow = new QHBoxLayout;
    BtnGenPass = pushButton("BtnGenPass", QStringLiteral("生成"), QString());
    // Enter, for example in edSize, leads to BtnGenPassClick and not to adopting the password.
    BtnGenPass->setDefault(true);
    BtnOK = pushButton("BtnOK", QStringLiteral("採用"), QString());
    BtnCancel = pushButton("BtnCancel", QStringLiteral("キャンセル"), QString());
    connect(BtnGenPass, &QPushButton::clicked, this, guarded(this, &TFormGenPass::BtnGenPassClick));
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    buttonRow->addWidget(BtnGenPass);
    buttonRow->addStretch(1);
    buttonRow->addWidget(BtnOK);
    buttonRow->addWidget(BtnCancel);
    column->addLayout(buttonRow);

    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFrameShape(QFrame::Panel);
    StatusBar1->setFrameShadow(QFrame::Sunken);
    StatusBar1->setFixedHeight(19);
    column->addSpacing(2);
    column->addWidget(StatusBar1);
}

// Records the controls' initial state as the system defaults and only then loads the saved rules.
// With LoadRules first, BtnResetToSysDefClick would bring back the user's rules instead.
void TFormGenPass::FormCreate()
{
    rSavSize = UpDown1->Position();
    for (int position = 0; position < 3; ++position) {
        for (int charClass : kClasses)
            rSavTicks[size_t(position)][size_t(charClass)] = CheckBox(position, charClass)->isChecked();
    }
    rSavSymblA = edSymbolsA->text();
    rSavSymblB = edSymbolsB->text();
    LoadRules();
    // QRandomGenerator::system() is the operating system's generator and needs no seed.
}

void TFormGenPass::showEvent(QShowEvent *event)
{
    // Centred on the screen, and each opening starts with an empty status line.
    if (QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
        // Screens share one coordinate space, so the screen's own left and top are added. On a
        // screen that starts at x 1920 and is 1280 wide, a window 400 wide goes to 1920 + (1280 -
        // 400) / 2 = 2360.
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - frameGeometry().width()) / 2,
            area.top() + (area.height() - frameGeometry().height()) / 2);
    }
    FormActivate();
    // Comes after the move: QDialog places a dialog by its parent only when it has not been moved
    // yet.
    QDialog::showEvent(event);
}

void TFormGenPass::FormActivate()
{
    ShowStatus(QString());
}

void TFormGenPass::ShowStatus(const QString &text)
{
    StatusBar1->setText(text);
}

void TFormGenPass::btnCopyClick()
{
    QApplication::clipboard()->setText(edPassword->text());
}

// Ticks the whole column unless every box is ticked already, and clears it then. With the initial
// ticks the first column has two of its five boxes set, so one call ticks all five and the next
// clears them. position has to be 0 to 2, as the boxes are used without a null test.
void TFormGenPass::ToggleColumn(int position)
{
    bool all = true;
    for (int charClass : kClasses)
        all = all && CheckBox(position, charClass)->isChecked();
    // A second loop, because the state of the whole column must be known before the first box
    // changes.
    for (int charClass : kClasses)
        CheckBox(position, charClass)->setChecked(!all);
}

void TFormGenPass::MnuFstSelectAllClick()
{
    ToggleColumn(cpFirst);
}

void TFormGenPass::MnuMdlSelectAllClick()
{
    ToggleColumn(cpMiddle);
}

void TFormGenPass::MnuLstSelectAllClick()
{
    ToggleColumn(cpLast);
}

// Puts back what FormCreate recorded. Only the controls change; the rules in the settings file
// stay as they were saved.
void TFormGenPass::BtnResetToSysDefClick()
{
    ShowStatus(QString());
    edSymbolsA->setText(rSavSymblA);
    edSymbolsB->setText(rSavSymblB);
    UpDown1->SetPosition(rSavSize);
    for (int position = 0; position < 3; ++position) {
        for (int charClass : kClasses)
            CheckBox(position, charClass)->setChecked(rSavTicks[size_t(position)][size_t(charClass)]);
    }
    ShowStatus(QStringLiteral("ﾙｰﾙをｼｽﾃﾑ初期値に戻しました。"));
}
