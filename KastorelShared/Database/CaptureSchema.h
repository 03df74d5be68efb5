// The schema of the capture database and the migrations that build it.
//
// Other tools read this file, so the SQL text is fixed to the letter: the
// texts below are exactly what SQLite receives and what "sqlite_master"
// keeps. A migration, once applied, is recorded by its identifier in
// "applied_migrations" and never runs on that file again.
#pragma once

#include "Database/SQLiteConnection.h"

#include <string>
#include <string_view>
#include <vector>

namespace kastorel::CaptureSchema {

// CREATE TABLE "captures" (...) with the eight columns before isArchived.
const std::string& createCapturesTable();
extern const std::string_view createFullTextTable;
// The three triggers that keep "captures_fts" in step, run in one call.
extern const std::string_view createFullTextTriggers;
extern const std::string_view addIsArchivedColumn;
extern const std::string_view createCapturedAtIndex;

extern const std::string_view createMigrationsTable;
extern const std::string_view selectAppliedMigrations;
extern const std::string_view recordMigration;

struct Migration {
    std::string_view identifier;
    // The migration's own statements; the bookkeeping insert follows them.
    void (*apply)(SQLiteConnection& connection);
};

// "v1", "v2", "v3", in the order they run.
const std::vector<Migration>& migrations();

} // namespace kastorel::CaptureSchema
