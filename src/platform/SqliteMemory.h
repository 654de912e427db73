#pragma once

// SQLite's memory wiped before it is freed: every block SQLite frees or moves (its page cache, the
// buffer of a database in memory, statements and their bound values) is overwritten first, so that
// the rows of a sealed file opened in memory (SqliteImage.h) do not linger in freed memory.
//
// SQLite takes its allocator only before it initialises itself, which it does on the first open of
// any database. The platform library installs it while the program starts, before main() (a static
// initialiser of this library's, linked in with SqliteImage and the table file code); install() may
// be called again at any time and only tells whether it is in place.
namespace SqliteMemory {

// Installs the wiping allocator unless SQLite is already initialised; true when it is in place.
bool install();

} // namespace SqliteMemory
