#pragma once

#include "BenchData.h"

#include <QString>

#include <vector>

// The baseline: the table files written and read with plain SQLite and no table component. The
// writer makes the same file as TClientDataSet::SaveToFile (same tables, pragmas, private file
// creation and final fsync), so that the ratio between the two is the component's own cost.
namespace BenchSqlite {

void writeEntries(const QString &fileName, const std::vector<BenchData::EntryRow> &rows);
void writeItems(const QString &fileName, const std::vector<BenchData::ItemRow> &rows);

// Read the rows of a table file in file order, replacing the contents of rows.
void readEntries(const QString &fileName, std::vector<BenchData::EntryRow> &rows);
void readItems(const QString &fileName, std::vector<BenchData::ItemRow> &rows);

} // namespace BenchSqlite
