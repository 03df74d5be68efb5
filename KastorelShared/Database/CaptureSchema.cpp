// The capture database's tables, triggers and index, and their migrations.
#include "Database/CaptureSchema.h"

#include <array>

namespace kastorel::CaptureSchema {

namespace {

struct ColumnDefinition {
    std::string_view name;
    std::string_view type;
    std::string_view constraints;
};

constexpr std::array<ColumnDefinition, 8> firstColumns = {{
    {"id", "INTEGER", "PRIMARY KEY AUTOINCREMENT"},
    {"capturedAt", "DATETIME", "NOT NULL"},
    {"displayID", "INTEGER", "NOT NULL"},
    {"imagePath", "TEXT", "NOT NULL"},
    {"appName", "TEXT", ""},
    {"appBundle", "TEXT", ""},
    {"ocrText", "TEXT", ""},
    {"aiSummary", "TEXT", ""},
}};

std::string quoted(std::string_view identifier)
{
    std::string text;
    text.append("\"").append(identifier).append("\"");
    return text;
}

std::string columnDefinition(const ColumnDefinition& column)
{
    std::string definition = quoted(column.name);
    definition.append(" ").append(column.type);
    if (!column.constraints.empty())
        definition.append(" ").append(column.constraints);
    return definition;
}

std::string buildCreateCapturesTable()
{
    std::string sql = "CREATE TABLE ";
    sql.append(quoted("captures")).append(" (");
    for (std::size_t i = 0; i < firstColumns.size(); ++i) {
        if (i > 0)
            sql.append(", ");
        sql.append(columnDefinition(firstColumns[i]));
    }
    sql.append(")");
    return sql;
}

// Virtual tables are made inside a savepoint so that a failure undoes the
// half-made shadow tables before the migration's own rollback.
constexpr std::string_view fullTextSavepoint = "SAVEPOINT create_captures_fts";
constexpr std::string_view fullTextRelease = "RELEASE SAVEPOINT create_captures_fts";

void migrateV1(SQLiteConnection& connection)
{
    connection.execute(createCapturesTable());
    connection.execute(std::string(fullTextSavepoint));
    connection.execute(std::string(createFullTextTable));
    connection.execute(std::string(fullTextRelease));
    connection.execute(std::string(createFullTextTriggers));
}

void migrateV2(SQLiteConnection& connection)
{
    connection.execute(std::string(addIsArchivedColumn));
}

// Without an index the timeline's newest-first read sorts the whole table.
void migrateV3(SQLiteConnection& connection)
{
    connection.execute(std::string(createCapturedAtIndex));
}

} // namespace

const std::string& createCapturesTable()
{
    static const std::string sql = buildCreateCapturesTable();
    return sql;
}

const std::string_view createFullTextTable
    = "CREATE VIRTUAL TABLE \"captures_fts\" USING fts5(ocrText, aiSummary, "
      "tokenize='''trigram''', content='captures', content_rowid='id')";

const std::string_view createFullTextTriggers
    = "    CREATE TRIGGER captures_ai AFTER INSERT ON captures BEGIN\n"
      "        INSERT INTO captures_fts(rowid, ocrText, aiSummary)\n"
      "        VALUES (new.id, new.ocrText, new.aiSummary);\n"
      "    END;\n"
      "    CREATE TRIGGER captures_ad AFTER DELETE ON captures BEGIN\n"
      "        INSERT INTO captures_fts(captures_fts, rowid, ocrText, aiSummary)\n"
      "        VALUES ('delete', old.id, old.ocrText, old.aiSummary);\n"
      "    END;\n"
      "    CREATE TRIGGER captures_au AFTER UPDATE ON captures BEGIN\n"
      "        INSERT INTO captures_fts(captures_fts, rowid, ocrText, aiSummary)\n"
      "        VALUES ('delete', old.id, old.ocrText, old.aiSummary);\n"
      "        INSERT INTO captures_fts(rowid, ocrText, aiSummary)\n"
      "        VALUES (new.id, new.ocrText, new.aiSummary);\n"
      "    END;";

const std::string_view addIsArchivedColumn
    = "ALTER TABLE \"captures\" ADD COLUMN \"isArchived\" BOOLEAN NOT NULL DEFAULT 0";

const std::string_view createCapturedAtIndex
    = "CREATE INDEX \"captures_on_capturedAt\" ON \"captures\"(\"capturedAt\")";

const std::string_view createMigrationsTable
    = "CREATE TABLE IF NOT EXISTS applied_migrations (identifier TEXT NOT NULL PRIMARY KEY)";
const std::string_view selectAppliedMigrations = "SELECT identifier FROM applied_migrations";
const std::string_view recordMigration = "INSERT INTO applied_migrations (identifier) VALUES (?)";

const std::vector<Migration>& migrations()
{
    static const std::vector<Migration> list = {
        {"v1", migrateV1},
        {"v2", migrateV2},
        {"v3", migrateV3},
    };
    return list;
}

} // namespace kastorel::CaptureSchema
