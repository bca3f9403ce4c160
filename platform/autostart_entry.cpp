/*
 * Keeps a login-autostart desktop entry, "<name>.desktop" in config_dir()/autostart, for an
 * executable. Writing checks the name and path, escapes the path for the Exec key (quoting first,
 * then the file's string escapes) and writes the entry atomically. Reading takes the Exec key of
 * the [Desktop Entry] group, undoes both layers with parse_desktop_exec and answers the command as
 * text. Deleting unlinks the file. Each failure is an Error built from an errno value.
 */
#include "platform/autostart_entry.h"

#include <unistd.h>
#include <cerrno>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/folders.h"
#include "platform/utf8.h"

namespace platform {
namespace {

std::unexpected<Error> fail(int code) { return std::unexpected(Error::from_os(code)); }

// Answers the errno to refuse `name` with, or nothing: a slash would leave the autostart folder,
// and NUL cannot go into a path.
std::optional<int> check_name(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return EINVAL;
  if (!is_utf8(name)) return EILSEQ;
  return std::nullopt;
}

std::filesystem::path entry_path(std::string_view name) { return autostart_dir() / (std::string(name) + ".desktop"); }

// The string escapes of a desktop-entry value: backslash, newline, tab, carriage return.
std::string escape_string_value(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Undoes escape_string_value and also reads "\s" as a space; an unknown escape such as "\q", and a
// lone trailing backslash, are kept as written.
std::string unescape_string_value(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out.push_back(s[i]);
      continue;
    }
    char n = s[++i];
    switch (n) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      default: out.push_back('\\'); out.push_back(n);
    }
  }
  return out;
}

// A '\r' is trimmed at the back only, so lines ending in CRLF read like LF lines.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::filesystem::path autostart_dir() { return config_dir() / "autostart"; }

std::string quoted_command(std::string_view exe_path) {
  std::string s;
  s.reserve(exe_path.size() + 2);
  s.push_back('"');
  s.append(exe_path);
  s.push_back('"');
  return s;
}

std::string desktop_exec_value(std::string_view path) {
  // Quote the whole argument, escape the four characters that stay special inside quotes
  // and double every "%" (field codes); then apply the file's string escapes on top.
  std::string quoted = "\"";
  // Example: /a$b%1 becomes "/a\$b%%1" here, and the string escapes then double the backslash,
  // giving "/a\\$b%%1" in the file.
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return escape_string_value(quoted);
}

// String escapes are undone first; then spaces, tabs and newlines outside quotes split the
// arguments. Quoted and unquoted parts join into one argument, so ab"c d" gives abc d, and the
// file text above gives /a$b%1 again.
std::expected<std::vector<std::string>, Error> parse_desktop_exec(std::string_view value) {
  const std::string s = unescape_string_value(value);
  std::vector<std::string> args;
  std::string cur;
  bool in_arg = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_arg) args.push_back(std::move(cur));
      cur.clear();
      in_arg = false;
      continue;
    }
    in_arg = true;
    if (c == '"') {
      bool closed = false;
      for (++i; i < s.size(); ++i) {
        char q = s[i];
        if (q == '"') {
          closed = true;
          break;
        }
        // A backslash before any other character is kept along with that character.
        if (q == '\\' && i + 1 < s.size()) {
          char n = s[i + 1];
          if (n == '"' || n == '`' || n == '$' || n == '\\') {
            cur.push_back(n);
            ++i;
            continue;
          }
        }
        // "%%" reads as one '%', inside quotes and outside; a lone '%', as in "%u", stays as text.
        if (q == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
        cur.push_back(q);
      }
      // A quote that is never closed makes the whole value invalid.
      if (!closed) return fail(EINVAL);
      continue;
    }
    if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
    cur.push_back(c);
  }
  if (in_arg) args.push_back(std::move(cur));
  return args;
}

std::expected<void, Error> write_autostart_entry(std::string_view name, std::string_view exe_path) {
  if (auto e = check_name(name)) return fail(*e);
  if (exe_path.empty() || exe_path.find('\0') != std::string_view::npos) return fail(EINVAL);
  if (!is_utf8(exe_path)) return fail(EILSEQ);

  const std::filesystem::path dir = autostart_dir();
  std::error_code ec;
  // create_directories also succeeds when the folder already exists; its error code is passed on
  // as the errno.
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(ec.value());

  // The name gets only the string escapes; the Exec value gets the quoting as well.
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  text += escape_string_value(name);
  text += "\nExec=";
  text += desktop_exec_value(exe_path);
  text += "\n";

  if (auto written = write_file_atomically(entry_path(name), text, 0644); !written) return fail(written.error());
  return {};
}

std::expected<std::string, Error> read_autostart_entry(std::string_view name) {
  if (auto e = check_name(name)) return fail(*e);
  // No desktop entry is larger than 1 MiB; a FIFO or a device in the entry's place is never
  // waited on.
  auto data = read_regular_file(entry_path(name), std::size_t{1} << 20);
  // An error that carries an OS code is rebuilt from that code; one without is passed on
  // unchanged.
  if (!data) return data.error().os_code != 0 ? fail(data.error().os_code) : std::unexpected(data.error());

  std::optional<std::string> exec;
  bool hidden = false;
  bool in_group = false;
  std::istringstream lines(*data);
  for (std::string raw; std::getline(lines, raw);) {
    std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    // A group header turns reading on only for [Desktop Entry]; keys in any other group are
    // ignored.
    if (line.front() == '[') {
      in_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_group) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));
    // The first Exec counts but the last Hidden counts; Hidden=true reports the entry as absent,
    // with ENOENT.
    if (key == "Exec" && !exec) exec = std::string(value);
    if (key == "Hidden") hidden = value == "true";
  }
  if (hidden) return fail(ENOENT);
  if (!exec) return fail(EINVAL);
  auto args = parse_desktop_exec(*exec);
  if (!args) return std::unexpected(args.error());
  if (args->empty()) return fail(EINVAL);

  // Only the first argument is quoted again; the rest are joined by single spaces as they are, so
  // /usr/bin/x and --min give "/usr/bin/x" --min.
  std::string out = quoted_command((*args)[0]);
  for (size_t i = 1; i < args->size(); ++i) {
    out.push_back(' ');
    out += (*args)[i];
  }
  return out;
}

std::expected<void, Error> delete_autostart_entry(std::string_view name) {
  if (auto e = check_name(name)) return fail(*e);
  if (unlink(entry_path(name).c_str()) != 0) {
    Error e = Error::from_os(errno);
    // A path that runs through a file names no entry either.
    if (e.os_code == ENOTDIR) e.kind = ErrorKind::not_found;
    return std::unexpected(std::move(e));
  }
  return {};
}

}  // namespace platform
