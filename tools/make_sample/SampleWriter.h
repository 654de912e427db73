#pragma once

#include "SampleSource.h"

class TDataModuleQuillet3;

// Fills the store's two tables with the source's tree: entry rows in tree order with RECID from 1
// and LEV, IDX, ABSIDX as a save would write them; list items with RECID from 1 and SEQNO from 1
// per entry. Raises SampleError (with the source line) for a value the tables cannot hold as written.
void fillSampleTables(TDataModuleQuillet3 &dm, const SampleSource &source);

// Writes the entry table and the list-item table; neither file is replaced unless both were written.
void saveSampleTables(TDataModuleQuillet3 &dm, const QString &entryFile, const QString &listFile);
