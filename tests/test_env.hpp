// What tests need from the platform they run on: setting environment variables, whether Linux-only tools
// can run, and reading std::system statuses.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnholt::testing {

// Sets `name` to `value` (UTF-8), or unsets it when there is no value; get_env and getenv both see it.
void set_process_env(const std::string& name, const std::optional<std::string>& value);

// Whether default_desktop() is a real Windows desktop (it is a stand-in that refuses everything elsewhere).
bool has_windows_desktop();

// Whether the Linux tools that some tests compare against (Debian's /usr/bin/python3 and its modules) can
// run here: on Linux, and in the Windows test program under Wine, which starts Linux programs itself.
bool runs_linux_tools();

// Runs Debian's /usr/bin/python3 on `script` with `arguments` (paths), its standard output and errors into
// the files `out` and `err`, and returns its exit code: 127 when it cannot run, -1 when it did not exit.
int run_python(const std::filesystem::path& script, const std::vector<std::filesystem::path>& arguments,
               const std::filesystem::path& out, const std::filesystem::path& err);

// The variables that make `home` the platform's home folder: HOME; on Windows USERPROFILE and the
// HOMEDRIVE/HOMEPATH pair that serves when USERPROFILE is unset.
std::vector<std::pair<std::string, std::string>> home_variables(const std::filesystem::path& home);

// The error text of opening a folder as a file (to read, append or write): IsADirectoryError on POSIX,
// PermissionError on Windows, which refuses the open itself.
std::string folder_open_error(const std::filesystem::path& folder);

// Whether Tk's `font actual FONT -family -- CHAR` names the font that draws CHAR: with fontconfig it names the
// fallback (a CJK font for Chinese); Windows links fonts inside GDI, so Tk names the font it asked for and
// only the screen shows which one drew the character.
bool tk_names_fallback_fonts();

// Creates a symbolic link, or returns false where the file system cannot (Wine has none).
bool try_create_symlink(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace varnholt::testing
