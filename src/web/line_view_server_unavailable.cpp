// SPDX-License-Identifier: Apache-2.0
// The line page in the Windows build: Debian's cpp-httplib is a Linux
// library, so this build serves no page and says so where one is asked for.
#include <cctype>

#include "linedb/pg_connection.h"
#include "web/line_view_server.h"
#include "web/line_watcher.h"

namespace httplib {
class Server {};  // never made here
}  // namespace httplib

namespace qv::web {

bool parseListenAddress(const std::string& text, std::string& host, int& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        return false;
    }
    const std::string p = text.substr(colon + 1);
    if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int number = std::stoi(p);
    if (number > 65535) {
        return false;
    }
    host = text.substr(0, colon);
    for (unsigned char c : host) {
        if (!std::isalnum(c) && c != '.' && c != '-') {
            return false;
        }
    }
    port = number;
    return true;
}

LineViewServer::LineViewServer(LineViewOptions options) : options_(std::move(options)) {}

LineViewServer::~LineViewServer() = default;

bool LineViewServer::bind(std::string& failure) {
    failure = "this build has no line page (no cpp-httplib for Windows; see docs/windows.md)";
    return false;
}

void LineViewServer::serve() {}

void LineViewServer::stop() {}

}  // namespace qv::web
