#pragma once

class QString;
class TDataModuleQuillet3;
class TFormQuillet3;

// The data of a sealed pair while the program is locked: none. The controller asks it at the start
// and at every lock ("閉じてロック", the session's lock, a resume): the prompt's password opens the
// files (the key comes from them, nothing else is compared) and the main window loads them; the
// lock saves the data as the window's save does, with its questions, and then drops every row, what
// the windows showed of them and the key. With the files plain, it does nothing and the prompt
// compares the password as before.
class SealedDataLock
{
public:
    SealedDataLock(TDataModuleQuillet3 *store, TFormQuillet3 *main);

    // Whether the pair on disk is sealed, so that the prompt must open it.
    bool sealedOnDisk() const;
    // Whether a startup password guards the program: one set in plain files, or sealed files.
    bool passwordSet() const;
    // Opens the pair with password and loads it, unless the data is still held (a lock whose save
    // failed). Raises SealedFileError (WrongPassword, Damaged ...) with the key left unset.
    void open(const QString &password);
    // With the key held: saves, and when that succeeded drops the data and the key. False when the
    // save failed or was refused (the window has said why): the data stays for the next try.
    bool lock();

private:
    TDataModuleQuillet3 *m_store;
    TFormQuillet3 *m_main;
};
