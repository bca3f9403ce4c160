#pragma once
// Downloading an installer into the temporary folder: streamed with progress reports
// ("downloadUpdateProgress") or whole in memory ("downloadUpdate").
//
// Both downloads
//  - use a new libcurl handle each, follow redirects to http and https addresses only (10 at
//    most) and add no header of their own;
//  - save the reply body whatever its status, under installer_file_name() directly in the
//    temporary folder, and answer the file's path as text (bytes that are not UTF-8 become
//    U+FFFD);
//  - then fetch "<address>.sig" (".sig" appended to the address's path) with a handle of its
//    own and save it beside the installer as "<file>.sig" for the signature check before
//    launch; a signature that cannot be fetched does not fail the download (the launch then
//    says why it is missing, signature_not_downloaded), and a ".sig" left by an earlier
//    download of the same name is removed when the new file is written;
//  - never open an existing name for writing: each file is written as a fresh file of its
//    own name in the same folder (".ombravista-download-<pid>-XXXXXX", created exclusively)
//    and renamed over the installer's (or the signature's) name once it is whole, so a link
//    planted at the name is replaced, never written through;
//  - refuse at once, before the body is read, when the installer's name or its ".sig" name
//    holds something that is not a regular file (a symbolic link, a FIFO, a folder, a
//    socket);
//  - refuse to run while another download in this process writes the same file;
//  - end as soon as the options' `cancel` says so or the program ends its downloads
//    (stop_all_downloads), with kDownloadStoppedText and no file of it left.
//
// Limits: connecting (name resolution, TCP, TLS) may take 15 s; no byte for 30 s, while
// waiting for the reply or during the body, ends the transfer.
//
// Trust: the system's certificate authorities, plus those in the PEM file named by
// $OMBRA_EXTRA_CA_FILE when it is set (for local test services); a named file that cannot
// be read fails the download before any request.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

inline constexpr std::string_view kDownloadFailedText =
    "Download failed due to network connection loss or server error.";
inline constexpr std::string_view kNoContentLengthText = "Server didn't send content length";
inline constexpr std::string_view kDownloadInterruptedText = "Connection interrupted during download.";
inline constexpr std::string_view kInstallerTooLargeText =
    "The installer is larger than 4 GiB; the download was stopped.";
inline constexpr std::string_view kDownloadStoppedText = "The download was stopped.";
// The start of the names of the files downloads fill before they take their final names.
inline constexpr std::string_view kPartFilePrefix = ".ombravista-download-";

// The largest installer either download saves. The product's installers are a few tens of
// MB; 4 GiB is over a hundred times that, and also the largest file some of the folders an
// installer may land in (FAT32) can hold. A body beyond it is a faulty or hostile server
// filling the disk, announced or not.
inline constexpr std::uint64_t kMaxInstallerBytes = std::uint64_t{4} << 30;

struct DownloadOptions {
  // The folder the installer is saved in; empty: platform::temp_dir() ($TMPDIR, else /tmp).
  std::string temp_dir;
  std::chrono::milliseconds connect_timeout{15000};
  // Longest time without a byte received before the transfer is given up.
  std::chrono::milliseconds stall_timeout{30000};
  // A PEM file of certificate authorities trusted besides the system's; none: the file
  // named by $OMBRA_EXTRA_CA_FILE, if any.
  std::optional<std::string> extra_ca_file;
  // The largest body saved (tests lower it to reach it quickly).
  std::uint64_t max_bytes = kMaxInstallerBytes;
  // Asked on the download's thread while it runs (at least once a second): true stops it
  // (the page that asked for it is gone). None: it runs to its end.
  std::function<bool()> cancel;
};

// Told the percentage after every piece written; an error text ends the download with it.
using DownloadProgress = std::function<std::expected<void, std::string>(std::uint64_t percent)>;

// received / total * 100 in double precision, truncated toward zero, saturating (not a
// number or below zero: 0; too large: the largest value). 29 of 100 give 28.
std::uint64_t download_percentage(std::uint64_t received, std::uint64_t total);

// The streamed download behind "downloadUpdateProgress": requires an announced
// Content-Length ("Server didn't send content length", nothing created), creates the file
// before the body arrives, writes each piece as it comes (one piece in memory at a time)
// and reports `progress` after each; an earlier file of the installer's name goes when the
// body begins. Failure texts: kDownloadFailedText (no reply),
// kNoContentLengthText, "Failed to create installer file: {}", kDownloadInterruptedText
// (the body failed or stalled), "Failed writing installer data: {}", the progress error's
// text, kInstallerTooLargeText (an announced length above the options' max_bytes, nothing
// created). A failure once the file exists removes it: no partial installer is left.
std::expected<std::string, std::string> download_installer_with_progress(const std::string& url,
                                                                         const DownloadProgress& progress,
                                                                         const DownloadOptions& options = {});

// The one-piece download behind "downloadUpdate": the body is written as it comes to a
// fresh file in the same folder (one piece in memory at a time), which takes the
// installer's name once the body is whole; a failure removes it and leaves an earlier file
// of that name as it was. Failure texts: kDownloadFailedText (no reply, or the body could
// not be received whole), "Failed to save installer: {}" (the file could not be created,
// written or named), kInstallerTooLargeText (announced or received beyond the
// options' max_bytes).
std::expected<std::string, std::string> download_installer(const std::string& url, const DownloadOptions& options = {});

// For a launch that was refused: when `path` is an installer that a download of this
// process saved (the text it answered), removes it and its ".sig" and gives true. Any
// other path is left alone (false), so the caller's path never names a file to delete.
bool remove_refused_download(const std::string& path);

// For an installer that a download of this process saved without its signature: why the
// signature is missing, as "the update's signature could not be downloaded (the server
// answered 404)". None for any other path, or when the signature was saved.
std::optional<std::string> signature_not_downloaded(const std::string& path);

// Ends every download of this process for good, as the program ends: the transfers stop,
// and the files they were filling (or had saved but not yet answered) are removed at once.
// Downloads started afterwards fail with kDownloadStoppedText.
void stop_all_downloads();

// Removes what downloads of this program left in the folder (`folder`, or the temporary
// folder) when their process ended before they finished: files named by kPartFilePrefix
// with the id of a process that no longer runs, regular and owned by the calling user.
// Answers how many went.
std::size_t remove_download_leftovers(const std::string& folder = {});

}  // namespace updater
