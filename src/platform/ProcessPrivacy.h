#pragma once

// Keeps the passwords the process holds in memory and the files it writes to the user alone:
// no core file (it would hold clear passwords, often in the data folder), no other process of the
// same user attaching to read the memory, and every file created readable by the user only.
// Called first thing at start, as password managers do.
namespace ProcessPrivacy {

void apply();

} // namespace ProcessPrivacy
