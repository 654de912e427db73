#include "TMemo.h"

#include <QMimeData>

TMemo::TMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
}

QString TMemo::PastedText(const QMimeData *source)
{
    // hasText() first: text() of an offer without text still asks the owner for it.
    return source && source->hasText() ? source->text() : QString();
}

bool TMemo::canInsertFromMimeData(const QMimeData *source) const
{
    return !PastedText(source).isEmpty();
}

void TMemo::insertFromMimeData(const QMimeData *source)
{
    // Read once: a foreign owner may change or leave between two reads.
    const QString text = PastedText(source);
    if (!text.isEmpty() && !isReadOnly())
        insertPastedText(text);
}

void TMemo::insertPastedText(const QString &text)
{
    QMimeData plain;
    plain.setText(text);
    QPlainTextEdit::insertFromMimeData(&plain);
}
