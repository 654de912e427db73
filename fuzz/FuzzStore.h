#pragma once

#include <QString>

class TDataModuleQuillet3;

namespace Fuzz {

// Opens the list file and the data file the way the main window does at start (either may be
// missing): each loaded table passes the store's checks, or the load is refused. True when both
// tables are open with what the files hold.
bool openTables(TDataModuleQuillet3 &dm, const QString &dataFile, const QString &listFile);

// What a user does with loaded tables: visits every entry (the list follows), appends and moves
// list items, exports CSV and XML, saves both tables and loads them again. Only QuilletError may
// leave the store on the way; what is saved loads back with the same rows.
void useTables(TDataModuleQuillet3 &dm);

} // namespace Fuzz
