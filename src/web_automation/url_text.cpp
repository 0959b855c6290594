#include "web_automation/url_text.h"

#include "support/text.h"

namespace zorv::web_automation {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool ascii_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_escaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// One piece in double quotes: backslashes doubled first, then each quote escaped.
void append_quoted(std::string& out, std::string_view piece) {
  out += '"';
  for (char c : piece) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else
      out += c;
  }
  out += '"';
}

}  // namespace

std::string pct_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
      out += static_cast<char>(c);
    else
      append_escaped(out, c);
  }
  return out;
}

std::string pct_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += c == '+' ? ' ' : c;
  }
  return text::utf8_lossy(bytes);
}

std::optional<std::string> hostname_of(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::string_view rest = url.substr(scheme_end + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string_view host;
  if (!authority.empty() && authority.front() == '[') {
    authority.remove_prefix(1);
    host = authority.substr(0, authority.find(']'));
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  // "news.example." names the same site as "news.example".
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return std::nullopt;
  return text::ascii_lower(host);
}

bool host_matches_domain(std::string_view host, std::string_view domain) {
  std::string_view name = domain;
  while (name.ends_with('.')) name.remove_suffix(1);
  if (name.find('.') == std::string_view::npos) return false;
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

bool is_http_url(std::string_view url) {
  const std::string head = text::ascii_lower(url.substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

std::optional<std::string> blocked_url_of(std::string_view url) {
  const size_t first = url.find('?');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view query = url.substr(first + 1);
  query = query.substr(0, query.find('?'));
  for (size_t start = 0;;) {
    const size_t end = query.find('&', start);
    const std::string_view pair =
        query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const size_t eq = pair.find('=');
    if (pair.substr(0, eq) == "u") {
      if (eq == std::string_view::npos) return std::nullopt;
      return pct_decode(pair.substr(eq + 1));
    }
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

std::string path_to_file_url(const std::filesystem::path& path) {
  static constexpr std::string_view kKept = "!$&()+,-.=@_~";
  const std::string text = text::utf8_lossy(path.native());
  std::string out = "file://";
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      out += '/';
      for (size_t i = start; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (ascii_alnum(c) || kKept.find(static_cast<char>(c)) != std::string_view::npos)
          out += static_cast<char>(c);
        else
          append_escaped(out, c);
      }
    }
    start = end + 1;
  }
  return out;
}

std::string applescript_literal(std::string_view text) {
  static constexpr std::string_view kJoiner = " & \"&\" & ";
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t start = 0;;) {
    const size_t amp = text.find('&', start);
    append_quoted(out, text.substr(start, amp == std::string_view::npos ? std::string_view::npos
                                                                        : amp - start));
    if (amp == std::string_view::npos) return out;
    out += kJoiner;
    start = amp + 1;
  }
}

bool has_control_character(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace zorv::web_automation
