// SPDX-License-Identifier: Apache-2.0
#pragma once
// The test server started by the CTest fixture (pg_server.sh), and one fresh
// database per test on it, reached through a service file of the test's own
// so that the station is configured exactly as on a line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "linedb/pg_connection.h"

namespace qv::linedb::testing {

inline std::string serverDir() {
    const char* dir = std::getenv("QV_LINE_PGDIR");
    return dir ? dir : "";
}

// Runs pg_server.sh with an action on the fixture's server.
inline int serverScript(const std::string& action) {
    return std::system(
        (std::string("'") + QV_PG_SERVER_SCRIPT + "' " + action + " '" + serverDir() + "'")
            .c_str());
}

class LineServer {
  public:
    // `name`: the test's own name; the database is named after it.
    explicit LineServer(const std::string& name)
        : database_(databaseName(name)),
          // The process id keeps the suites of other build trees on this
          // machine out of this test's folder.
          folder_(std::filesystem::temp_directory_path() /
                  (database_ + "-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        PgConnection admin(admin_conninfo("postgres"));
        EXPECT_TRUE(admin.connected()) << admin.error();
        std::string failure;
        // The name is the test's own, never outside text; identifiers take no
        // parameters.
        admin.run(("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)").c_str(), {}, failure);
        EXPECT_TRUE(admin.run(("CREATE DATABASE " + database_).c_str(), {}, failure)) << failure;
        serviceFile_ = (folder_ / "pg_service.conf").string();
        std::ofstream(serviceFile_)
            << "[line]\nhost=" << serverDir() << "\ndbname=" << database_ << "\nuser=postgres\n"
            << "[password]\nhost=" << serverDir() << "\ndbname=" << database_
            << "\nuser=qv_password\n";
        passFile_ = (folder_ / "pgpass").string();
        std::ofstream(passFile_) << "*:*:*:qv_password:wrong-one\n";
        std::filesystem::permissions(
            passFile_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        setenv("PGSERVICEFILE", serviceFile_.c_str(), 1);
        setenv("PGPASSFILE", passFile_.c_str(), 1);
    }
    ~LineServer() { std::filesystem::remove_all(folder_); }

    const std::filesystem::path& folder() const { return folder_; }
    const std::string& database() const { return database_; }
    // One more entry of the test's service file.
    void addService(const std::string& name, const std::string& user) const {
        std::ofstream(serviceFile_, std::ios::app)
            << "[" << name << "]\nhost=" << serverDir() << "\ndbname=" << database_
            << "\nuser=" << user << "\n";
    }
    std::string conninfo() const { return "service=line"; }
    // A direct connection to the test's database.
    PgConnection connect() const { return PgConnection(admin_conninfo(database_)); }
    long long count(const char* sql) const {
        PgConnection c = connect();
        const PgResult r = c.exec(sql);
        EXPECT_TRUE(r.ok()) << r.error();
        return r.ok() && r.rows() > 0 ? r.integer(0, 0) : -1;
    }

  private:
    // Lower case, letters, digits and "_", unique and short enough for an
    // identifier.
    static std::string databaseName(const std::string& name) {
        std::string db = "qv_";
        for (char c : name.substr(0, 40)) {
            db += std::isalnum(static_cast<unsigned char>(c))
                      ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                      : '_';
        }
        return db + "_" + std::to_string(std::hash<std::string>{}(name) % 1000000);
    }
    static std::string admin_conninfo(const std::string& db) {
        return "host=" + serverDir() + " dbname=" + db + " user=postgres";
    }
    std::string database_;
    std::filesystem::path folder_;
    std::string serviceFile_;
    std::string passFile_;
};

}  // namespace qv::linedb::testing
