#pragma once
// Ed25519 detached signatures (libsodium): the check that a file carries a publisher's
// signature before it is run.
#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace platform {

using Ed25519PublicKey = std::array<unsigned char, 32>;

// Reads a public key written as 64 hexadecimal digits (either case, nothing around them).
std::expected<Ed25519PublicKey, std::string> parse_ed25519_public_key(std::string_view hex);

// Checks that `signature_path` holds a valid Ed25519 signature (exactly 64 raw bytes, as
// libsodium's crypto_sign_detached or `openssl pkeyutl -sign -rawin` write it) of the bytes
// of the file at `path` made with the secret key of `key`.
//
// The file must be a regular file, not reached through a symbolic link, owned by the
// calling user and writable by nobody else: otherwise its bytes could be changed between
// this check and whatever uses the file afterwards. It is read to its end whatever size
// the file system reports.
//
// Errors are short lower-case reasons ("signature does not match the publisher's key",
// "cannot open the installer: No such file or directory (os error 2)").
std::expected<void, std::string> verify_file_signature(const std::string& path, const std::string& signature_path,
                                                       const Ed25519PublicKey& key);

}  // namespace platform
