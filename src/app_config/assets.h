// The embedded front end: the built pages compiled in as a table of Brotli bodies, served on the
// application's own scheme.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorv::app_config {

struct Asset {
  std::string_view path;          // "/index.html", "/assets/index-1a2b3c.js"
  std::string_view content_type;  // "text/html", "text/javascript", ...
  std::string_view brotli_body;   // compressed bytes
};

// nullptr when the table holds no such path.
const Asset* find_asset(std::string_view path);

struct Response {
  int status = 404;
  std::vector<std::pair<std::string, std::string>>
      headers;       // Content-Type, Content-Security-Policy
  std::string body;  // decoded
};

// "/" serves "/index.html"; unknown paths answer 404.
Response serve(std::string_view path);

}  // namespace zorv::app_config
