#pragma once
// Start at login through an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<name>.desktop.
//
// The entry stands in for a value under a per-user "run at logon" key: the value's name is
// the entry's file name without ".desktop", its data a command text holding the program's
// path in double quotes ("\"/opt/app/bin/app\""). The entry's Exec line carries that path
// quoted and escaped by the desktop-entry rules, so no character of the path (space,
// quote, "$", "`", "\", "%", newline, ...) can add arguments or change the command.
//
// Every function opens, uses and closes the files within the call; nothing is cached.
// Errors carry the kind of the errno value behind them and the system's text,
// "{} (os error {})"; a missing entry is kind not_found,
// "No such file or directory (os error 2)".
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {

// The folder of the entries: config_dir() / "autostart".
std::filesystem::path autostart_dir();

// The value data for a program path: the path enclosed in double quotes.
std::string quoted_command(std::string_view exe_path);

// Creates or replaces the entry `name` so that the desktop starts the program at
// `exe_path`, with no arguments, at login. The folder is created when missing; the file is
// written to a temporary file in the same folder and renamed over the old entry, so a
// reader sees the old entry or the new one, never a part. A `name` that is empty or holds
// "/" or a NUL, and a path that is empty or holds a NUL, are refused (EINVAL); so is a name
// or path that is not UTF-8 (EILSEQ): desktop entries are UTF-8 text.
std::expected<void, Error> write_autostart_entry(std::string_view name, std::string_view exe_path);

// Reads the entry `name` back as its value data: the program path in double quotes, any
// further arguments of the Exec line after it, separated by spaces. An entry that does not
// exist, or that the desktop treats as deleted (Hidden=true), is ENOENT; an entry without
// a usable Exec line is EINVAL.
std::expected<std::string, Error> read_autostart_entry(std::string_view name);

// Deletes the entry `name`; a missing entry is ENOENT and nothing changes.
std::expected<void, Error> delete_autostart_entry(std::string_view name);

// The Exec value (as written in the file, before the file's string escapes are undone)
// that runs exactly the program at `path` with no arguments.
std::string desktop_exec_value(std::string_view path);

// Splits an Exec value as written in the file into its arguments, undoing the file's
// string escapes, the quoting and "%%"; other field codes are kept as they stand.
// An unterminated quote is an error (EINVAL).
std::expected<std::vector<std::string>, Error> parse_desktop_exec(std::string_view value);

}  // namespace platform
