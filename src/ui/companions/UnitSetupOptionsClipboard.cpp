// The options dialog's clipboard group (tab "全般"): whether a copied password leaves the
// clipboard again, and after how many seconds (the settings' pClearClipboard and
// pClearClipboardSeconds; UnitQuillet3ClipboardClear.cpp does the clearing).

#include "UnitSetupOptions.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSpinBox>

// Only builds the controls. createGeneralTab() places the group, and FormCreate() has it filled
// through fillClipboardOptions().
QWidget *TFormSetupOptions::createClipboardGroup(QWidget *page)
{
    auto *group = new QGroupBox(QStringLiteral(" ｸﾘｯﾌﾟﾎﾞｰﾄﾞ "), page);
    group->setObjectName(QStringLiteral("GroupBoxClipboard"));
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(8, 4, 8, 4);
    cbClearClipboard = new QCheckBox(QStringLiteral("ｺﾋﾟｰしたﾊﾟｽﾜｰﾄﾞを消去する"), group);
    cbClearClipboard->setObjectName(QStringLiteral("cbClearClipboard"));
    cbClearClipboard->setToolTip(
        QStringLiteral("ﾊﾟｽﾜｰﾄﾞがまだｸﾘｯﾌﾟﾎﾞｰﾄﾞにあれば、指定の秒数後と終了時に消去します（ID・ﾒｰﾙｱﾄﾞﾚｽは消去しません）"));
    seClearClipboardSeconds = new QSpinBox(group);
    seClearClipboardSeconds->setObjectName(QStringLiteral("seClearClipboardSeconds"));
    // Set before any value arrives: the spin box pulls a value outside the range to the nearer
    // limit, so an odd stored number can't get in.
    seClearClipboardSeconds->setRange(
        QuilletSettings::ClearClipboardMinSeconds, QuilletSettings::ClearClipboardMaxSeconds);
    seClearClipboardSeconds->setSuffix(QStringLiteral(" 秒後"));
    seClearClipboardSeconds->setAccelerated(true);
    row->addWidget(cbClearClipboard);
    row->addWidget(seClearClipboardSeconds);
    row->addStretch(1);
    // toggled comes only when the tick really changes, not for every setChecked().
    connect(cbClearClipboard, &QCheckBox::toggled, seClearClipboardSeconds, &QWidget::setEnabled);
    return group;
}

void TFormSetupOptions::fillClipboardOptions()
{
    const QuilletSettings &settings = m_owner->Settings();
    cbClearClipboard->setChecked(settings.pClearClipboard);
    seClearClipboardSeconds->setValue(settings.pClearClipboardSeconds);
    // The box starts unticked, so filling it with false sends no toggled, and the seconds would
    // stay enabled without this line.
    seClearClipboardSeconds->setEnabled(settings.pClearClipboard);
}

void TFormSetupOptions::applyClipboardOptions()
{
    seClearClipboardSeconds->interpretText(); // a number still being typed counts
    QuilletSettings &settings = m_owner->Settings();
    settings.pClearClipboard = cbClearClipboard->isChecked();
    // Stored even with the box unticked, so the number is still there when clearing is switched on
    // again.
    settings.pClearClipboardSeconds = seClearClipboardSeconds->value();
}
