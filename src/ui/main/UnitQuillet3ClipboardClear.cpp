// A copied password does not stay on the clipboard: ClipboardWiper1 empties the clipboard
// pClearClipboardSeconds after the copy when it still holds the password, and at the end of the
// program. Panel 2 shows the seconds left after the clipboard state. IDs, sub-IDs, e-mail
// addresses and URLs stay. The option lives in two settings keys of the section OPTIONS that
// older copies of the program do not know and leave as they are (QuilletSettings):
//
//   ClearClipboard         Boolean, default 1
//   ClearClipboardSeconds  integer, 10..300, default 30

#include "UnitQuillet3.h"

#include "ClipboardWiper.h"
#include "GuardedConnect.h"

namespace {

constexpr int kClipboardPanel = 2;

} // namespace

void TFormQuillet3::setupClipboardWiper()
{
    ClipboardWiper1 = new ClipboardWiper(this);
    ClipboardWiper1->setObjectName(QStringLiteral("ClipboardWiper1"));
    connect(ClipboardWiper1, &ClipboardWiper::secondsLeftChanged, this, guarded([this] { RecoverClipboadMsg(); }));
    connect(ClipboardWiper1, &ClipboardWiper::finished, this, guarded([this](bool wiped) {
        // Emptied, the clipboard holds nothing that needs the mask any more.
        if (wiped)
            rClicpboardShow = true;
        RecoverClipboadMsg();
    }));
}

QString TFormQuillet3::ClipboardCountdownText() const
{
    if (!ClipboardWiper1 || !ClipboardWiper1->isArmed())
        return QString();
    return QStringLiteral("  (%1秒後に消去)").arg(ClipboardWiper1->secondsLeft());
}
