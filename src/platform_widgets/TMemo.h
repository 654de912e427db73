#pragma once

#include <QPlainTextEdit>

class QMimeData;

// The plain multi-line edit every memo of the program is built on. A paste or a drop brings
// only text, whatever else the clipboard or the drag offers.
//
// Qt 6.4's own insertion reads the first of the offered formats without asking whether there is
// one: on X11 the clipboard nobody owns (emptied by us, or its owner has exited) offers none, and
// Ctrl+V, Shift+Insert or a middle click would end the process. Every insertion therefore goes
// through a copy of just the text, and an offer without text inserts nothing.
class TMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TMemo(QWidget *parent = nullptr);

    // The text a paste or a drop of this offer inserts; empty when it brings none.
    static QString PastedText(const QMimeData *source);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) final;
    // Inserts the text of a paste or a drop at the cursor; never called with an empty text.
    virtual void insertPastedText(const QString &text);
};
