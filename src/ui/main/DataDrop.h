#pragma once

#include <QObject>

class TableFiles;
class TFormQuillet3;

// The rows of the main window dropped while the key of a sealed pair is not held: every row, and
// what the windows showed of them (the tree, the detail page, the find field, a secret on the
// clipboard, the style's copy of the last item it laid out). The lock drops them after its save;
// a load asks first whether the pair on disk waits for the key (the startup prompt opens it and
// loads again).
class DataDrop : public QObject
{
public:
    explicit DataDrop(TFormQuillet3 *main);

    // Drops the rows and what showed them; unsaved changes go with them (the lock has saved).
    void drop();
    // Whether the rows are dropped and no load has put rows in place since.
    bool dropped() const { return m_dropped; }
    // At a load: when the pair is sealed on disk and the store holds no key, drops the rows and
    // returns true (the load waits for the prompt); otherwise false.
    bool waitsForKey(const TableFiles &files);
    // A load put rows in place.
    void loaded() { m_dropped = false; }
    // The lock's save, which the drop follows at once: the window saves on its own thread then, so
    // that no event between the save and the drop shows a row again (any other save writes off it).
    void setDropFollows(bool follows) { m_dropFollows = follows; }
    bool dropFollows() const { return m_dropFollows; }

private:
    TFormQuillet3 *m_main;
    bool m_dropped = false;
    bool m_dropFollows = false;
};
