/*
 * Builds the modal options dialog, fills it from the host's settings, the global status table and
 * the store, and writes the choices back on a save. Execute() runs it; the constructor makes the
 * three tabs, connects the controls and then calls FormCreate() to fill them. Status colours and
 * names are edited as copies, while the tree colour goes into the settings at once. BtnSaveClick()
 * collects what is still being edited and hands over to ActionSaveSettingsExecute(), which checks
 * first, assigns next and deals with the startup password and the sealing last. A refusal there is
 * shown as a message and keeps the dialog open.
 */
#include "UnitSetupOptions.h"

#include "GuardedConnect.h"
#include "ProgramContext.h"
#include "QuilletError.h"
#include "SealingSwitch.h"
#include "UnitDataModuleQuillet3.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kDesignFont = QStringLiteral("ＭＳ Ｐ明朝");
const int kGridRows = StatusSlotCount + 1; // the header row and one row per status
const int kRowHeight = 16;
const int kNumberColumnWidth = 24;
const int kColorColumnWidth = 26;
const int kGridWidth = 330;
const QColor kOlive(0x80, 0x80, 0x00);

// Packs red into the lowest byte, green into the second and blue into the third; the top byte
// stays 0 and alpha is dropped. kOlive (0x80, 0x80, 0x00) would give 0x00008080.
TColorValue toColorValue(const QColor &color)
{
    return static_cast<TColorValue>(
        quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16));
}

// The fixed header row and number column look like buttons; the colour column gets its square
// over the grid's own drawing.
class StatusGridDelegate : public QStyledItemDelegate
{
public:
    explicit StatusGridDelegate(const TFormSetupOptions *form)
        : QStyledItemDelegate(nullptr)
        , m_form(form)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // These cells are drawn completely here and return early, so neither the base drawing nor
        // a selection highlight shows on them.
        if (index.row() == 0 || index.column() == 0) {
            painter->fillRect(option.rect, option.palette.button());
            painter->setPen(option.palette.mid().color());
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
            painter->setPen(option.palette.buttonText().color());
            painter->drawText(
                option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
        // Runs after the base class, which would otherwise paint the cell's background over the
        // square.
        m_form->StringGrid1DrawCell(index.column(), index.row(), option.rect, painter);
    }

private:
    // Not owned. The grid that owns this delegate is a descendant of the same dialog.
    const TFormSetupOptions *m_form;
};

} // namespace

// ---------------------------------------------------------------- radio group

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent)
    : QGroupBox(caption, parent)
    , m_group(new QButtonGroup(this))
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        // The position in the list is the button's id, which is what lets checkedId() serve as the
        // item index.
        m_group->addButton(button, i);
        grid->addWidget(button, i / columns, i % columns);
    }
    // idClicked follows a click and not setChecked(), so SetItemIndex() can be used for filling
    // without setting off the click handlers.
    connect(m_group, &QButtonGroup::idClicked, this, &TRadioGroup::itemClicked);
}

int TRadioGroup::ItemIndex() const
{
    // -1 as long as no button is checked, as in a group just built.
    return m_group->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    // A value from outside the items (a settings file edited by hand) selects the last item.
    const QList<QAbstractButton *> buttons = m_group->buttons();
    // Without buttons there is no last() to fall back on.
    if (buttons.isEmpty())
        return;
    // button() returns null for an id nobody has: index 7 in a group of three checks the third
    // button.
    QAbstractButton *button = m_group->button(index);
    (button ? button : buttons.last())->setChecked(true);
}

QList<QAbstractButton *> TRadioGroup::Buttons() const
{
    return m_group->buttons();
}

// ---------------------------------------------------------------- creation

TModalResult TFormSetupOptions::Execute(IOptionsHost *_Owner)
{
    // The pointer turns null if the dialog is destroyed while exec() runs, for instance together
    // with its parent window. The result is then mrCancel and the delete below does nothing.
    QPointer<TFormSetupOptions> form = new TFormSetupOptions(_Owner);
    // Registered before exec(), so that Instance() finds the dialog from inside its event loop.
    ProgramContext::current().setSingle(form.data());
    form->exec();
    // Taken from m_modalResult, not from exec()'s return value, and read before the dialog is
    // deleted.
    const TModalResult result = form && form->m_modalResult == mrOk ? mrOk : mrCancel;
    delete form.data();
    return result;
}

TFormSetupOptions *TFormSetupOptions::Instance()
{
    return ProgramContext::current().single<TFormSetupOptions>();
}

// _Owner must not be null: it is asked for its window already in the initializer list. The dialog
// keeps the pointer without owning it, so the host has to outlive the dialog.
TFormSetupOptions::TFormSetupOptions(IOptionsHost *_Owner)
    : QDialog(_Owner->HostWindow(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_owner(_Owner)
{
    setObjectName(QStringLiteral("FormSetupOptions"));
    setWindowTitle(QStringLiteral("ｵﾌﾟｼｮﾝ設定"));
    // Names the family to use where the design font is not installed.
    QFont::insertSubstitution(kDesignFont, QStringLiteral("IPAPMincho"));
    QFont font(kDesignFont);
    font.setPixelSize(13);
    setFont(font);

    auto *column = new QVBoxLayout(this);
    // Ties the dialog to its layout's size hint, so the user can't resize it.
    column->setSizeConstraint(QLayout::SetFixedSize);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(createGeneralTab(), QStringLiteral("全般"));
    PageControl1->addTab(createListTab(), QStringLiteral("リスト項目"));
    PageControl1->addTab(createPasswordTab(), QStringLiteral("起動パスワード"));
    column->addWidget(PageControl1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnCancel = new QPushButton(QStringLiteral("破棄・終了"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // A push button in a dialog is auto-default unless told otherwise; with the focus on it, Enter
    // would then cancel. This way Enter still goes to BtnSave.
    BtnCancel->setAutoDefault(false);
    BtnSave = new QPushButton(QStringLiteral("保存"), this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnSave->setDefault(true);
    buttons->addWidget(BtnCancel);
    buttons->addWidget(BtnSave);
    column->addLayout(buttons);
    setTabOrder(BtnCancel, BtnSave);
    setTabOrder(BtnSave, PageControl1);

    // reject() leaves m_modalResult alone, so Execute() reports mrCancel. A tree colour already
    // put into the settings is not taken back.
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnSave, &QPushButton::clicked, this, guarded(this, &TFormSetupOptions::BtnSaveClick));
    // focusChanged reports every focus move in the application. Only a move from inside the colour
    // group to outside it counts, including to no widget at all; a move between its radio buttons
    // does not. The connection is kept because the destructor has to cut it early.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, guarded([this](QWidget *old, QWidget *now) {
        if (old && rgTreePnlColorID->isAncestorOf(old) && !(now && rgTreePnlColorID->isAncestorOf(now)))
            rgTreePnlColorIDExit();
    }));
    connect(rgWUPass, &TRadioGroup::itemClicked, this, guarded(this, &TFormSetupOptions::rgWUPassClick));
    // The signal gives row before column, StringGrid1SelectCell() takes column before row. A
    // refused cell sends the cursor to the name column: (row 4, column 0) becomes (4, 2), and (0,
    // 1) becomes (1, 2) because of the max(). That move sends the signal again, but the new cell
    // is accepted, so it ends there.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, guarded([this](int row, int col) {
        if (!StringGrid1SelectCell(col, row))
            StringGrid1->setCurrentCell(std::max(row, 1), 2);
    }));

    // Needs every control from the three tabs to exist. FormActivate() then gives the password
    // page its starting state without waiting for the window to be activated.
    FormCreate();
    FormActivate();
}

TFormSetupOptions::~TFormSetupOptions()
{
    // The controls go before the connection would: a focus change while they are destroyed must
    // not reach them.
    disconnect(m_focusWatch);
}

QWidget *TFormSetupOptions::createGeneralTab()
{
    // Made without a parent; addTab() in the constructor takes it over. The same holds for the
    // other two pages.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto *grid = new QGridLayout(page);

    cbURLOpenMode = new QCheckBox(QStringLiteral("URLﾎﾞﾀﾝでｻｲﾄを開く"), page);
    cbURLOpenMode->setObjectName(QStringLiteral("cbURLOpenMode"));
    cbURLOpenMode->setToolTip(QStringLiteral("Ctrl ｷｰと併用で常時ｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ可能"));
    grid->addWidget(cbURLOpenMode, 0, 0, 1, 2);

    // The position of each item is the number kept in pCopyAction, so a new order would change
    // what a stored setting means.
    rgCopyAction = new TRadioGroup(QStringLiteral("サイトを開いた時の処理"),
        {QStringLiteral("IDをｺﾋﾟｰ"), QStringLiteral("ﾊﾟｽﾜｰﾄﾞをｺﾋﾟｰ"), QStringLiteral("何もしない")}, 3, page);
    rgCopyAction->setObjectName(QStringLiteral("rgCopyAction"));
    grid->addWidget(rgCopyAction, 1, 0, 1, 2);

    const QString colorCaption = QStringLiteral(" ツリー表示域の背景色 ");
    rgTreePnlColorID = new TRadioGroup(colorCaption,
        {QStringLiteral("アプリケーション作業域"), QStringLiteral("ウィンドウ"),
            QStringLiteral("色指定 ・・・ ｸﾘｯｸ →")},
        1, page);
    rgTreePnlColorID->setObjectName(QStringLiteral("rgTreePnlColorID"));
    rgTreePnlColorID->setToolTip(colorCaption);
    grid->addWidget(rgTreePnlColorID, 2, 0);
    PanelBKColor = new QFrame(page);
    PanelBKColor->setObjectName(QStringLiteral("PanelBKColor"));
    // A plain line on all four sides: a sunken panel's light edges vanish on a light colour, which
    // left the square open at its right and bottom.
    PanelBKColor->setFrameShape(QFrame::Box);
    PanelBKColor->setFrameShadow(QFrame::Plain);
    PanelBKColor->setFixedSize(48, 48);
    PanelBKColor->setAutoFillBackground(true);
    PanelBKColor->setCursor(Qt::PointingHandCursor);
    // A QFrame has no clicked signal; eventFilter() turns the mouse release into
    // PanelBKColorClick().
    PanelBKColor->installEventFilter(this);
    grid->addWidget(PanelBKColor, 2, 1, Qt::AlignBottom | Qt::AlignLeft);

    auto *startState = new QGroupBox(QStringLiteral(" 起動時の状態 "), page);
    startState->setObjectName(QStringLiteral("GroupBoxStartState"));
    auto *startLayout = new QVBoxLayout(startState);
    startLayout->setContentsMargins(8, 4, 8, 4);
    dbStartAtHome = new QCheckBox(QStringLiteral("表示位置はﾎｰﾑﾎﾟｼﾞｼｮﾝ"), startState);
    dbStartAtHome->setObjectName(QStringLiteral("dbStartAtHome"));
    cbStartAsIcon = new QCheckBox(QStringLiteral("ｱｲｺﾝ状態で起動"), startState);
    cbStartAsIcon->setObjectName(QStringLiteral("cbStartAsIcon"));
    startLayout->addWidget(dbStartAtHome);
    startLayout->addWidget(cbStartAsIcon);
    grid->addWidget(startState, 3, 0, 1, 2);
    grid->addWidget(createClipboardGroup(page), 4, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(5, 1);
    return page;
}

QWidget *TFormSetupOptions::createListTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto *column = new QVBoxLayout(page);
    auto *caption = new QLabel(QStringLiteral("リスト項目ステータス"), page);
    column->addWidget(caption);

    StringGrid1 = new QTableWidget(kGridRows, 3, page);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers); // the editor is always up
    StringGrid1->verticalHeader()->setMinimumSectionSize(kRowHeight);
    StringGrid1->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // The header's own minimum follows the style and the fonts; the columns keep their designed widths.
    StringGrid1->horizontalHeader()->setMinimumSectionSize(1);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->setItemDelegate(new StatusGridDelegate(this));
    // setItemDelegate() takes no ownership and the delegate was made without a parent, so this is
    // what gets it deleted with the grid.
    StringGrid1->itemDelegate()->setParent(StringGrid1);
    const int frame = StringGrid1->frameWidth();
    // The scroll bars are off, so the height must hold every row: with eight statuses 9 * 16 = 144
    // pixels, plus the frame above and below.
    StringGrid1->setFixedSize(kGridWidth, kGridRows * kRowHeight + 2 * frame);
    // An item view gets its mouse events on the viewport, not on the table widget. The positions
    // are then the viewport's too, which is what indexAt() expects.
    StringGrid1->viewport()->installEventFilter(this);
    column->addWidget(StringGrid1);
    column->addStretch(1);
    return page;
}

QWidget *TFormSetupOptions::createPasswordTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet3"));
    auto *column = new QVBoxLayout(page);
    // The item index is used as the password mode throughout: 0 keeps the password, 1 changes it,
    // 2 clears it.
    rgWUPass = new TRadioGroup(QStringLiteral(" 変更・クリア"),
        {QStringLiteral("変更しない"), QStringLiteral("変更する"), QStringLiteral("クリアする")}, 3, page);
    rgWUPass->setObjectName(QStringLiteral("rgWUPass"));
    column->addWidget(rgWUPass);

    auto *edits = new QGridLayout;
    const auto passwordEdit = [page](const char *name) {
        auto *edit = new QLineEdit(page);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEchoMode(QLineEdit::Password); // also keeps the input method out
        edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }")); // "*"
        return edit;
    };
    edWakeupPass = passwordEdit("edWakeupPass");
    edWakeupPassConf = passwordEdit("edWakeupPassConf");
    edits->addWidget(new QLabel(QStringLiteral(" 起動時のパスワード"), page), 0, 0);
    edits->addWidget(edWakeupPass, 0, 1);
    edits->addWidget(new QLabel(QStringLiteral("（再確認）"), page), 1, 0);
    edits->addWidget(edWakeupPassConf, 1, 1);
    column->addLayout(edits);

    cbSealDataFiles = new QCheckBox(QStringLiteral("データファイルを暗号化する"), page);
    cbSealDataFiles->setObjectName(QStringLiteral("cbSealDataFiles"));
    cbSealDataFiles->setToolTip(
        QStringLiteral("起動パスワードから作った鍵でデータファイルとバックアップを暗号化します"));
    column->addWidget(cbSealDataFiles);

    for (const QString &text : {QStringLiteral("○ パスワードを忘れると開くことができなくなります。"),
             QStringLiteral("パスワードの設定と変更は慎重に行ってください。")}) {
        auto *warning = new QLabel(text, page);
        QPalette palette = warning->palette();
        palette.setColor(QPalette::WindowText, kOlive);
        warning->setPalette(palette);
        column->addWidget(warning);
    }
    column->addStretch(1);
    return page;
}

void TFormSetupOptions::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centres the dialog, window frame included, on the primary screen, wherever the host's window
    // is. On a 1920 x 1080 screen at the origin the centre is (959, 539), so a 400 x 500 frame
    // goes to (759, 289).
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

// ---------------------------------------------------------------- filling and resetting

void TFormSetupOptions::FormCreate()
{
    // The name column takes what the two narrow columns leave, less 3 pixels. With a frame of 1
    // the viewport is 328 wide, and 328 - 24 - 26 - 3 = 275.
    const int viewportWidth = StringGrid1->width() - 2 * StringGrid1->frameWidth();
    StringGrid1->setColumnWidth(0, kNumberColumnWidth);
    StringGrid1->setColumnWidth(1, kColorColumnWidth);
    StringGrid1->setColumnWidth(2, viewportWidth - kNumberColumnWidth - kColorColumnWidth - 3);
    const QStringList header {QStringLiteral(" "), QStringLiteral("色"), QStringLiteral("項目の説明")};
    for (int col = 0; col < 3; ++col) {
        auto *item = new QTableWidgetItem(header.at(col));
        // Enabled only: neither selectable nor editable. The number and colour cells below get the
        // same flags; the name cells keep the defaults, which allow editing.
        item->setFlags(Qt::ItemIsEnabled);
        StringGrid1->setItem(0, col, item);
    }
    for (int s = 0; s < StatusSlotCount; ++s) {
        auto *number = new QTableWidgetItem(QString::number(s));
        number->setFlags(Qt::ItemIsEnabled);
        StringGrid1->setItem(s + 1, 0, number);
        auto *color = new QTableWidgetItem;
        color->setFlags(Qt::ItemIsEnabled);
        StringGrid1->setItem(s + 1, 1, color);
    }

    const QuilletSettings &settings = m_owner->Settings();
    dbStartAtHome->setChecked(settings.pHomePosition);
    cbStartAsIcon->setChecked(settings.pStartAsIcon);
    rgTreePnlColorID->SetItemIndex(ColorToIndex(settings.pTreePanelColor));
    // Also sets m_panelColor, which a save writes back. Without this call an untouched dialog
    // would replace the stored colour with the member's initial value.
    paintPanel(settings.pTreePanelColor);
    cbURLOpenMode->setChecked(settings.pURLOpenMode);
    rgCopyAction->SetItemIndex(settings.pCopyAction);
    fillClipboardOptions();
    // What the files are, not what was chosen last.
    cbSealDataFiles->setChecked(m_owner->Store()->sealing().active());
    // Grid row s + 1 belongs to status s, since row 0 is the header. Colours go to rStatColor and
    // names to the cells; the global table stays as it is until a save.
    for (int s = 0; s < StatusSlotCount; ++s) {
        rStatColor[static_cast<size_t>(s)] = ListStatusColors[static_cast<size_t>(s)];
        StringGrid1->setItem(s + 1, 2, new QTableWidgetItem(ListStatusNames[static_cast<size_t>(s)]));
    }
    StringGrid1->setCurrentCell(1, 2);
    PageControl1->setCurrentIndex(0);
}

bool TFormSetupOptions::event(QEvent *event)
{
    // Comes at every activation, not just the first: returning from another window resets the
    // password page as well.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void TFormSetupOptions::FormActivate()
{
    // SetItemIndex() sends no itemClicked, so rgWUPassClick() does not run. The fields and the
    // sealing box therefore have to be brought in line here.
    rgWUPass->SetItemIndex(0);
    for (QLineEdit *edit : {edWakeupPass, edWakeupPassConf}) {
        edit->clear();
        edit->setEnabled(false);
    }
    updateSealingEnabled();
}

void TFormSetupOptions::rgWUPassClick()
{
    // Only "clear" empties the fields. Going back to "keep" merely disables them; text left there
    // has no effect, as it is read only in mode 1.
    if (rgWUPass->ItemIndex() == 2) {
        edWakeupPass->clear();
        edWakeupPassConf->clear();
    }
    edWakeupPass->setEnabled(rgWUPass->ItemIndex() == 1);
    edWakeupPassConf->setEnabled(edWakeupPass->isEnabled());
    updateSealingEnabled();
}

bool TFormSetupOptions::startupPasswordSet() const
{
    const TDataModuleQuillet3 *store = m_owner->Store();
    // Sealed files imply a startup password even when pWakeupPass is empty, so either sign is
    // enough.
    return store->sealing().active() || !store->pWakeupPass.isEmpty();
}

void TFormSetupOptions::updateSealingEnabled()
{
    const int mode = rgWUPass->ItemIndex();
    // Mode 1 counts because a password is about to be set, mode 0 only if there is one already.
    // Mode 2 always disables and unticks the box, so clearing the password of sealed files also
    // asks for unsealing. Enabling the box again does not bring the tick back.
    const bool enabled = mode == 1 || (mode == 0 && startupPasswordSet());
    cbSealDataFiles->setEnabled(enabled);
    // Without a startup password the files are not sealed: a box left ticked would say otherwise.
    if (!enabled)
        cbSealDataFiles->setChecked(false);
}

// ---------------------------------------------------------------- tree colour

int TFormSetupOptions::ColorToIndex(TColorValue color)
{
    // The numbers returned must agree with the item order of rgTreePnlColorID and with the switch
    // in rgTreePnlColorIDExit().
    if (color == clWindow)
        return 1;
    if (color == clAppWorkSpace)
        return 0;
    return 2;
}

void TFormSetupOptions::paintPanel(TColorValue color)
{
    // Remembers the colour on display. Each change of the tree colour has to pass through here, or
    // a save would write an older value over it.
    m_panelColor = color;
    QPalette palette = PanelBKColor->palette();
    palette.setColor(QPalette::Window, ColorValueToQColor(color));
    PanelBKColor->setPalette(palette);
}

void TFormSetupOptions::rgTreePnlColorIDExit()
{
    QuilletSettings &settings = m_owner->Settings();
    switch (rgTreePnlColorID->ItemIndex()) {
    case 0:
        settings.pTreePanelColor = clAppWorkSpace;
        break;
    case 1:
        settings.pTreePanelColor = clWindow;
        break;
    default:
        // The third item stands for a colour of the user's own, which PanelBKColorClick() has
        // already stored; there is nothing to derive from the index.
        return;
    }
    paintPanel(settings.pTreePanelColor);
}

void TFormSetupOptions::PanelBKColorClick()
{
    QuilletSettings &settings = m_owner->Settings();
    QColor color = ColorValueToQColor(settings.pTreePanelColor);
    // Cancelling the picker leaves the settings, the square and the radio item unchanged.
    if (!PickColor(this, color))
        return;
    settings.pTreePanelColor = toColorValue(color);
    paintPanel(settings.pTreePanelColor);
    // With a system colour still selected, the next time the focus left the group
    // rgTreePnlColorIDExit() would overwrite the colour just picked.
    rgTreePnlColorID->SetItemIndex(2);
}

// ---------------------------------------------------------------- status grid

bool TFormSetupOptions::StringGrid1SelectCell(int ACol, int ARow) const
{
    // Only the names can hold the cursor; the header row, the numbers and the colours can't.
    return ACol == 2 && ARow >= 1;
}

void TFormSetupOptions::StringGrid1MouseUp(Qt::MouseButton Button, const QPoint &pos)
{
    Q_UNUSED(Button);
    const QModelIndex index = StringGrid1->indexAt(pos);
    // Clicks beside the cells, on the header or in another column end here. The row limits also
    // keep the index into rStatColor in range.
    if (!index.isValid() || index.column() != 1 || index.row() < 1 || index.row() > StatusSlotCount)
        return;
    const int status = index.row() - 1;
    // Puts the cursor on the name in the clicked row before the picker opens, so it is clear which
    // status the colour is for.
    StringGrid1->setCurrentCell(index.row(), 2);
    QColor color = ColorValueToQColor(rStatColor[static_cast<size_t>(status)]);
    if (PickColor(this, color))
        rStatColor[static_cast<size_t>(status)] = toColorValue(color);
    // The colours live in rStatColor, outside the table's items, so the view does not notice the
    // change by itself.
    StringGrid1->viewport()->update();
}

void TFormSetupOptions::StringGrid1DrawCell(int ACol, int ARow, const QRect &Rect, QPainter *Canvas) const
{
    // The delegate calls this for every cell outside the header row and number column, so the name
    // cells have to be turned away here.
    if (ACol != 1 || ARow < 1 || ARow > StatusSlotCount)
        return;
    const TColorValue color = rStatColor[static_cast<size_t>(ARow - 1)];
    const QRect square(Rect.left() + 3, Rect.top() + 3, 10, 10);
    Canvas->save();
    // True for exactly 0x00FFFFFF. A value with anything in its top byte is left to
    // ColorValueToQColor().
    if ((static_cast<quint32>(color) & 0xFFFFFF) == 0xFFFFFF && (static_cast<quint32>(color) >> 24) == 0) {
        // White would vanish on the cell: an outline in the pen's colour instead.
        Canvas->setPen(StringGrid1->palette().color(QPalette::Text));
        Canvas->setBrush(Qt::NoBrush);
        // A one-pixel outline is drawn one pixel wider and higher than its rectangle, so 9 x 9
        // covers the same 10 x 10 as the filled squares.
        Canvas->drawRect(square.adjusted(0, 0, -1, -1));
    } else {
        Canvas->fillRect(square, ColorValueToQColor(color));
    }
    Canvas->restore();
}

bool TFormSetupOptions::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release is delivered to the widget that was pressed, even if the pointer has left it.
        // The test lets the user drag off the square to call the click off.
        if (watched == PanelBKColor && PanelBKColor->rect().contains(mouse->position().toPoint()))
            PanelBKColorClick();
        else if (watched == StringGrid1->viewport())
            StringGrid1MouseUp(mouse->button(), mouse->position().toPoint());
    }
    return QDialog::eventFilter(watched, event);
}

// commitData() is a protected slot of the view, hence the call by name. With no editor open on the
// current cell nothing happens.
void TFormSetupOptions::commitGridEditor()
{
    // A name still in the cell editor counts as typed.
    if (QWidget *editor = StringGrid1->indexWidget(StringGrid1->currentIndex()))
        QMetaObject::invokeMethod(StringGrid1, "commitData", Q_ARG(QWidget *, editor));
}

// ---------------------------------------------------------------- saving

void TFormSetupOptions::BtnSaveClick()
{
    // Enter takes the default button without moving the focus: leaving the colour group counts anyway.
    if (QWidget *focus = QApplication::focusWidget(); focus && rgTreePnlColorID->isAncestorOf(focus))
        rgTreePnlColorIDExit();
    // Must come before the save, which reads the names from the table's items and not from the
    // editor.
    commitGridEditor();
    // Assumes success; ActionSaveSettingsExecute() sets mrNone when it is refused, and the dialog
    // then stays open.
    m_modalResult = mrOk;
    ActionSaveSettingsExecute();
    if (m_modalResult == mrOk)
        done(QDialog::Accepted);
}

void TFormSetupOptions::ActionSaveSettingsExecute()
{
    try {
        const int passwordMode = rgWUPass->ItemIndex();
        if (passwordMode == 1) {
            // Counts code points, not UTF-16 units: two characters outside the basic plane have a
            // size() of 4 but count as 2 here and are refused.
            if (edWakeupPass->text().toUcs4().size() < 4)
                throw QuilletError(QStringLiteral("起動パスワードは４文字以上が必要です。"));
            if (edWakeupPass->text() != edWakeupPassConf->text())
                throw QuilletError(QStringLiteral("起動パスワードと確認用再入力が一致しません。"));
        }
        // A disabled box counts as not wanted, whatever its tick.
        const bool sealingWanted = cbSealDataFiles->isEnabled() && cbSealDataFiles->isChecked();
        const bool sealed = m_owner->Store()->sealing().active();
        // Plain files need the startup password's own form again, which sealed files never kept.
        if (sealed && !sealingWanted && passwordMode == 0)
            throw QuilletError(
                QStringLiteral("データファイルの暗号化をやめるには、起動パスワードを「変更する」で入力してください。"));
        // Holds in just those cases where applyStartupPassword() would write the files anew:
        // sealing switched on or off, or a new password for sealed files. Sample data with
        // unchanged sealing can be saved.
        if ((sealingWanted != sealed || (sealed && passwordMode == 1)) && m_owner->Settings().pSampleData)
            throw QuilletError(QStringLiteral("サンプルデータは暗号化できません。"));

        QuilletSettings &settings = m_owner->Settings();
        settings.pHomePosition = dbStartAtHome->isChecked();
        settings.pStartAsIcon = cbStartAsIcon->isChecked();
        settings.pTreePanelColor = m_panelColor;
        settings.pURLOpenMode = cbURLOpenMode->isChecked();
        settings.pCopyAction = rgCopyAction->ItemIndex();
        applyClipboardOptions();

        for (int s = 0; s < StatusSlotCount; ++s) {
            ListStatusColors[static_cast<size_t>(s)] = rStatColor[static_cast<size_t>(s)];
            const QTableWidgetItem *name = StringGrid1->item(s + 1, 2);
            // A cell without an item gives an empty name.
            ListStatusNames[static_cast<size_t>(s)] = name ? name->text() : QString();
        }

        // Comes after the assignments, so that SaveFirst() and SealingSwitch meet the new settings
        // and status table.
        applyStartupPassword(passwordMode, sealingWanted);
        // Records how the files are now, not what the box asked for.
        settings.pSealDataFiles = m_owner->Store()->sealing().active();
    } catch (const QuilletError &e) {
        MessageBeep();
        // Set before the message is shown; BtnSaveClick() closes the dialog only on mrOk.
        m_modalResult = mrNone;
        ShowMessage(e.message());
    }
}

// The startup password and the sealing of the data files. Sealing on, off or under a changed
// password writes the files again at once (SealingSwitch), after the current data was saved; the
// password it needs is the one typed, or while the files are plain the one set, and it is wiped
// as soon as the key is made.
void TFormSetupOptions::applyStartupPassword(int passwordMode, bool sealingWanted)
{
    TDataModuleQuillet3 *store = m_owner->Store();
    const bool sealed = store->sealing().active();
    // A key is made when sealing starts or when the password of sealed files changes. Sealed files
    // with the box ticked and mode 0 give neither newKey nor unseal, so nothing is written again.
    // Sealed files in mode 2 give unseal, since the box is unticked then.
    const bool newKey = sealingWanted && (!sealed || passwordMode == 1);
    const bool unseal = sealed && !sealingWanted;
    if (!newKey && !unseal) {
        if (passwordMode == 1 && !edWakeupPass->text().isEmpty()) {
            if (!sealed) {
                const QString cipher = store->pEncryptStr(edWakeupPass->text());
                // Typing the password already in use leaves the store unmarked when it encrypts to
                // the same text.
                if (cipher != store->pWakeupPass) {
                    store->SetModifyFlag(1, true);
                    store->pWakeupPass = cipher;
                }
            }
        } else if (passwordMode == 2) {
            // Reached with plain files only: in mode 2 sealed files take the unseal path.
            store->SetModifyFlag(1, true);
            store->pWakeupPass.clear();
        }
        return;
    }

    // Asked before SaveFirst(), so that a run that may not write gives its own reason and doesn't
    // try to save.
    if (!m_owner->SaveBlockedReason().isEmpty())
        throw QuilletError(m_owner->SaveBlockedReason());
    if (!m_owner->SaveFirst())
        throw QuilletError(QStringLiteral("データを保存できないため、暗号化の設定を変更できません。"));
    SealingSwitch change(*store, m_owner->Files(), m_owner->Settings());
    QGuiApplication::setOverrideCursor(Qt::WaitCursor); // the key's derivation takes a moment
    // The destructor puts the cursor back on the early return and also when the switch throws, so
    // a message shown by the caller appears with the normal cursor.
    struct Restore
    {
        ~Restore() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    if (unseal) {
        // Plain files carry the password in its encrypted form again. The empty string is the mode
        // 2 case, no password afterwards; mode 0 was refused before this call.
        change.unseal(passwordMode == 1 ? store->pEncryptStr(edWakeupPass->text()) : QString());
        return;
    }
    // The program's heap is wiped as it is freed (WipingFree.cpp): the password's copies go with
    // their last holder.
    change.sealWith(passwordMode == 1 ? edWakeupPass->text() : store->pDecryptStr(store->pWakeupPass));
}
