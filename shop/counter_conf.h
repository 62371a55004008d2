// videoprokat.conf in the program folder: a counter that works on the shop's PostgreSQL
// database rather than on the dBASE tables of Base/. Without the file nothing changes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace shop {

inline constexpr const char* kCounterConfFile = "videoprokat.conf";

struct CounterConf {
  std::string database;  // a postgresql:// URI (its password in ~/.pgpass, not here)
  std::string counter;   // the counter's name, «Касса 2»; empty when not given
};

// Lines "name = value" (UTF-8; blank lines and lines starting with # are passed over):
// `database` and `counter`. nullopt when the folder has no such file. Throws
// std::runtime_error with a Russian message naming the file and line for anything else: an
// unknown name, a line without "=", no database, a database that is no postgresql:// URI, a
// password written into the URI, a counter's name that cannot be a folder's
// (journal::isCounterFolderName), a file that cannot be read.
std::optional<CounterConf> readCounterConf(const std::filesystem::path& programDir);

}  // namespace shop
