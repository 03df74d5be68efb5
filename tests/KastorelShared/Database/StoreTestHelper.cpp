// The other process in the store's tests. Modes:
//   hold-write-lock PATH  takes the write lock (BEGIN IMMEDIATE), says
//                         "locked", and holds it until its standard input
//                         closes; creates the file when there is none
//   hold-exclusive-lock PATH  the same with BEGIN EXCLUSIVE, which on a
//                         file not yet in WAL mode also keeps readers out
//   open-when-told PATH   says "ready", opens the store when its standard
//                         input closes, and says "opened" or why it failed
//   insert-loop PATH      inserts records one after another and writes the
//                         id of each after its commit, until it is killed
//   interim PATH          runs a store that keeps its records in memory
//                         until the file at PATH opens; says "file" or
//                         "memory" after trying it once, then for each line
//                         it reads: "insert" stores a record and says
//                         "inserted", "try" tries the file and says where
//                         the records are; any other line is said back
#include "Database/DatabaseManager.h"
#include "Database/InterimMemoryStore.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

using namespace kastorel;

namespace {

void waitForEndOfInput()
{
    while (std::getchar() != EOF) { }
}

int holdLock(const char* path, const char* begin)
{
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(path, &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return 2;
    if (sqlite3_exec(connection, begin, nullptr, nullptr, nullptr) != SQLITE_OK)
        return 3;
    std::puts("locked");
    std::fflush(stdout);
    waitForEndOfInput();
    sqlite3_exec(connection, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
    sqlite3_close(connection);
    return 0;
}

int openWhenTold(const char* path)
{
    std::puts("ready");
    std::fflush(stdout);
    waitForEndOfInput();
    try {
        DatabaseManager store{std::string(path)};
        std::puts("opened");
    } catch (const std::exception& error) {
        std::printf("failed: %s\n", error.what());
    }
    return 0;
}

int insertLoop(const char* path)
{
    DatabaseManager store{std::string(path)};
    std::string text(2000, 'x');
    for (long round = 0;; ++round) {
        text.replace(0, 20, "round " + std::to_string(round) + " of inserts ");
        Capture capture(currentTimestamp(), 1, "captures/" + std::to_string(round) + ".jpg", false);
        capture.ocrText = text;
        store.insert(capture);
        std::printf("%lld\n", static_cast<long long>(*capture.id));
        std::fflush(stdout);
    }
}

int interim(const char* path)
{
    InterimMemoryStore store([path] { return std::make_shared<DatabaseManager>(std::string(path)); }, std::nullopt);
    auto sayWhere = [&store] { std::cout << (store.tryFileStore() ? "file" : "memory") << std::endl; };
    sayWhere();
    int inserted = 0;
    for (std::string command; std::getline(std::cin, command);) {
        if (command == "insert") {
            Capture capture(currentTimestamp(), 1, "captures/interim-" + std::to_string(++inserted) + ".jpg", false);
            capture.ocrText = "kept through a passing problem";
            store.insert(capture);
            std::cout << "inserted" << std::endl;
        } else if (command == "try") {
            sayWhere();
        } else {
            std::cout << command << std::endl;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 64;
    if (std::strcmp(argv[1], "hold-write-lock") == 0)
        return holdLock(argv[2], "BEGIN IMMEDIATE TRANSACTION");
    if (std::strcmp(argv[1], "hold-exclusive-lock") == 0)
        return holdLock(argv[2], "BEGIN EXCLUSIVE TRANSACTION");
    if (std::strcmp(argv[1], "open-when-told") == 0)
        return openWhenTold(argv[2]);
    if (std::strcmp(argv[1], "insert-loop") == 0)
        return insertLoop(argv[2]);
    if (std::strcmp(argv[1], "interim") == 0)
        return interim(argv[2]);
    return 64;
}
